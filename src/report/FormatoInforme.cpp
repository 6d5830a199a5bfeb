/*
 * Turns report values into display text using legacy format strings: FormatFloat-style section
 * patterns, printf-like "%" specifiers and date masks. Separators come from the locale unless the
 * view's format overrides them. TextoConFormato is the entry point: it classifies the value
 * through ValorNumerico, picks separators, then dispatches by format class to FormatoDelphi,
 * FormatoFlotante or FormatoFecha, and otherwise falls back to a plain rendering per type. The
 * numeric paths share Redondea, which builds the integer and decimal digit strings, and Agrupa,
 * which inserts thousands separators. EsCero reuses Redondea, so sign and zero-section choices
 * look at the rounded value rather than the raw one.
 */
#include "report/FormatoInforme.h"

#include "common/FechaUtil.h"

#include "common/FormatoNumero.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Upper bound for width and precision in FormatoDelphi specifiers, so a specifier such as
// "%99999d" cannot build a huge string.
constexpr int MaximoAncho = 255;

// Dígitos de |v| redondeado a 'dec' decimales, la mitad lejos del cero (como Delphi)
void Redondea(double v, int dec, QString &enteros, QString &decimales)
{
    // Decimals are clamped to 0..18 so that 10^dec stays inside what the integer digit path below
    // can hold.
    dec = std::clamp(dec, 0, 18);
    const long double x = std::fabs((long double)v);
    const long double p = std::pow(10.0L, dec);
    // The 1e-15 relative nudge lifts values stored just below a half before flooring: 2.345 with
    // dec 2 gives x*p of about 234.4999, nudged past 234.5, so r is 235 and the result is "2" and
    // "35".
    const long double r = std::floor(x * p * (1 + 1e-15L) + 0.5L);
    QString digitos;
    // At or above 1e18 the digits no longer fit a qulonglong, so fixed notation from the double is
    // used instead, with its point removed to leave the same kind of digit string.
    if (r < 1e18L) {
        digitos = QString::number(qulonglong(r));
    } else {
        digitos = QString::number(double(x), 'f', dec);
        digitos.remove(QLatin1Char('.'));
    }
    // Left-pads so that at least one integer digit remains: 0.05 with dec 2 gives "5", padded to
    // "005", then split as "0" and "05".
    while (digitos.size() <= dec)
        digitos.prepend(QLatin1Char('0'));
    enteros = digitos.left(digitos.size() - dec);
    decimales = digitos.right(dec);
}

// Inserts the separator before every group of three counting from the right: "1234567" gives
// "1,234,567", because i=1 and i=4 leave 6 and 3 digits. An empty separator returns the digits
// unchanged.
QString Agrupa(const QString &enteros, const QString &miles)
{
    if (miles.isEmpty())
        return enteros;
    QString r;
    const int n = int(enteros.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            r += miles;
        r += enteros[i];
    }
    return r;
}

// True when every digit of |v| rounded to 'dec' decimals is zero, so -0.001 at two decimals counts
// as zero and gets no minus sign.
bool EsCero(double v, int dec)
{
    QString e, d;
    Redondea(v, dec, e, d);
    return (e + d).count(QLatin1Char('0')) == e.size() + d.size();
}

// Una sección de FormatFloat
QString Seccion(const QString &patron, double v, bool conSigno, const SeparadoresFormato &s)
{
    // Literales entre comillas; se localiza la parte numérica (0 # . , E)
    QString prefijo, sufijo;
    // Mandatory integer digits ('0' before the point), mandatory decimals (up to the last '0'
    // after it) and maximum decimals (every '0' or '#' after it); "#,##0.00" ends with 1, 2 and 2,
    // with grouping on.
    int minEnteros = 0, minDec = 0, maxDec = 0;
    bool miles = false, punto = false, numero = false;
    bool cientifica = false;
    QString expo;
    for (int i = 0; i < patron.size(); ++i) {
        const QChar c = patron[i];
        QString literal;
        // A quoted run becomes a literal, and an unclosed quote takes the rest of the pattern.
        // Literals seen before the first digit or point go to the prefix and all later ones to the
        // suffix, so text between digits ends up after the number.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int fin = int(patron.indexOf(c, i + 1));
            literal = patron.mid(i + 1, (fin < 0 ? patron.size() : fin) - i - 1);
            i = fin < 0 ? int(patron.size()) : fin;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            numero = true;
            if (!sufijo.isEmpty()) { // literal entre dígitos: se pone al final
            }
            if (punto) {
                ++maxDec;
                if (c == QLatin1Char('0'))
                    minDec = maxDec;
            } else if (c == QLatin1Char('0')) {
                ++minEnteros;
            }
            continue;
        } else if (c == QLatin1Char('.') && !punto) {
            punto = true;
            numero = true;
            continue;
        } else if (c == QLatin1Char(',') && numero && !punto) {
            miles = true;
            continue;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && numero && i + 1 < patron.size() &&
                   (patron[i + 1] == QLatin1Char('+') || patron[i + 1] == QLatin1Char('-'))) {
            // Scientific form needs E+ or E- right after a placeholder; expo keeps "E+" or "E-"
            // plus the count of zeros that follow, so "0.00E+000" stores "E+3".
            cientifica = true;
            expo = patron.mid(i, 2);
            int j = i + 2;
            while (j < patron.size() && patron[j] == QLatin1Char('0'))
                ++j;
            expo += QString::number(j - i - 2);
            i = j - 1;
            continue;
        } else {
            literal = c;
        }
        (numero ? sufijo : prefijo) += literal;
    }
    // With no digit placeholder the section is plain text and the value is not shown, which is how
    // a zero section such as "-" works.
    if (!numero)
        return prefijo;
    QString cuerpo;
    if (cientifica) {
        const int digExp = expo.mid(2).toInt();
        // Mantissa digits come from Qt's E notation with maxDec decimals; the exponent is then
        // rewritten with at least as many digits as the pattern's zeros, and with a plus sign only
        // for E+.
        QString t = QString::number(std::fabs(v), 'E', maxDec);
        const int e = int(t.indexOf(QLatin1Char('E')));
        QString mant = t.left(e);
        int ex = t.mid(e + 1).toInt();
        mant.replace(QLatin1Char('.'), s.decimal);
        QString exTxt = QString::number(std::abs(ex)).rightJustified(digExp, QLatin1Char('0'));
        cuerpo = mant + QLatin1Char('E') + (ex < 0 ? QStringLiteral("-") : (expo[1] == QLatin1Char('+') ? QStringLiteral("+") : QString())) + exTxt;
    } else {
        QString ent, dec;
        Redondea(v, maxDec, ent, dec);
        // Trailing zeros are dropped down to minDec and leading zeros are stripped; a lone "0"
        // disappears when no '0' is required before the point, so "#.##" on 0.5 gives "" and "5",
        // which becomes ".5".
        while (dec.size() > minDec && dec.endsWith(QLatin1Char('0')))
            dec.chop(1);
        while (ent.size() > 1 && ent.startsWith(QLatin1Char('0')))
            ent.remove(0, 1);
        if (ent == QLatin1String("0") && minEnteros == 0)
            ent.clear();
        while (ent.size() < minEnteros)
            ent.prepend(QLatin1Char('0'));
        cuerpo = miles ? Agrupa(ent, s.miles) : ent;
        if (!dec.isEmpty())
            cuerpo += s.decimal + dec;
        // When every placeholder was optional and the value rounds to zero, as with "#.##" on
        // 0.001, at least "0" is printed.
        if (cuerpo.isEmpty())
            cuerpo = QStringLiteral("0");
    }
    // The minus is written only for sections that carry no sign of their own, and only when the
    // value does not round to zero at the shown precision; scientific output checks fifteen
    // decimals.
    const bool negativo = v < 0 && !EsCero(v, cientifica ? 15 : maxDec);
    return (conSigno && negativo ? QStringLiteral("-") : QString()) + prefijo + cuerpo + sufijo;
}

// Splits a pattern on ';' outside quotes and keeps the quote characters in each piece; the result
// always holds at least one section, and empty sections are kept.
QStringList Secciones(const QString &patron)
{
    QStringList r;
    QString actual;
    QChar comilla;
    for (QChar c : patron) {
        if (!comilla.isNull()) {
            if (c == comilla)
                comilla = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            comilla = c;
        } else if (c == QLatin1Char(';')) {
            r << actual;
            actual.clear();
            continue;
        }
        actual += c;
    }
    r << actual;
    return r;
}

} // namespace

// Only real numbers, Moneda values and text that parses as a number count; booleans, null and
// blank text return false and leave 'numero' untouched.
bool ValorNumerico(const QVariant &valor, double &numero)
{
    if (!valor.isValid() || valor.isNull())
        return false;
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        numero = valor.toDouble();
        return true;
    case QMetaType::Bool:
        return false;
    default:
        break;
    }
    if (valor.canConvert<Moneda>() && valor.metaType() == QMetaType::fromType<Moneda>()) {
        numero = valor.value<Moneda>().aDouble();
        return true;
    }
    const QString t = valor.toString().trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = LeeNumero(t, &ok);
    if (!ok) {
        // "10,5": coma decimal
        static const QRegularExpression coma(QStringLiteral("^-?\\d+,\\d+$"));
        // Fallback for text that is only digits with a comma decimal, such as "10,5" or "-3,25",
        // read as 10.5 and -3.25; "1,234.5" does not match here.
        if (coma.match(t).hasMatch())
            v = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    }
    if (ok)
        numero = v;
    return ok;
}

QString FormatoFlotante(const QString &patron, double valor, const SeparadoresFormato &s)
{
    const QStringList sec = Secciones(patron);
    // An empty pattern gives up to 15 significant digits with the chosen decimal separator.
    if (patron.isEmpty())
        return QString::number(valor, 'g', 15).replace(QLatin1Char('.'), s.decimal);
    // Sección de ceros y de negativos cuando existen
    const QString &primera = sec[0];
    // Counts the '0' and '#' placeholders right after the first section's point, so the zero test
    // matches what that section would show: with "0.00;(0.00);-", -0.001 is zero at two decimals
    // and prints "-".
    int decPrimera = 0;
    {
        const int p = int(primera.indexOf(QLatin1Char('.')));
        if (p >= 0)
            for (int i = p + 1; i < primera.size() && (primera[i] == QLatin1Char('0') || primera[i] == QLatin1Char('#')); ++i)
                ++decPrimera;
    }
    if (sec.size() >= 3 && EsCero(valor, decPrimera) && !sec[2].isEmpty())
        return Seccion(sec[2], 0, false, s);
    // Negatives use the second section with no added sign, so its own literals such as parentheses
    // mark them; an empty second or third section falls back to the first.
    if (valor < 0 && sec.size() >= 2 && !sec[1].isEmpty())
        return Seccion(sec[1], valor, false, s);
    return Seccion(primera, valor, true, s);
}

QString FormatoDelphi(const QString &formato, const QVariant &valor, const SeparadoresFormato &s)
{
    // Matches specifiers made of an optional '-' for left alignment, a width, a precision and a
    // type letter in either case. Every specifier formats the same single value.
    static const QRegularExpression espec(QStringLiteral("%(-)?(\\d+)?(?:\\.(\\d+))?([dDuUeEfFgGnNmMsSxX])"));
    QString r;
    int desde = 0;
    auto it = espec.globalMatch(formato);
    while (it.hasNext()) {
        const auto m = it.next();
        // Text between specifiers is copied with "%%" turned into "%".
        QString previo = formato.mid(desde, m.capturedStart() - desde);
        previo.replace(QLatin1String("%%"), QLatin1String("%"));
        r += previo;
        desde = int(m.capturedEnd());
        const bool izquierda = !m.captured(1).isEmpty();
        // Anchos y precisiones acotados a lo que cabe en una etiqueta
        const int ancho = std::min(m.captured(2).toInt(), MaximoAncho);
        const bool conPrecision = !m.captured(3).isEmpty();
        const int prec = std::min(m.captured(3).toInt(), MaximoAncho);
        const QChar tipo = m.captured(4)[0].toLower();
        double v = 0;
        const bool esNumero = ValorNumerico(valor, v);
        QString t;
        switch (tipo.unicode()) {
        case 'd':
        case 'u': {
            // d and u round to the nearest integer; precision is a minimum digit count, padded
            // with zeros before the sign is added, so "%.4d" on -7 gives "-0007".
            const qlonglong n = esNumero ? qlonglong(std::llround(v)) : 0;
            t = QString::number(std::llabs(n));
            if (conPrecision)
                t = t.rightJustified(prec, QLatin1Char('0'));
            if (n < 0)
                t.prepend(QLatin1Char('-'));
            break;
        }
        case 'f':
        case 'n':
        case 'm': {
            // f, n and m default to two decimals; n and m group thousands, and m also puts the
            // currency symbol in front with the minus before it, so with '$' and ',' "%m" on
            // -1234.5 gives "-$1,234.50".
            const int dec = conPrecision ? prec : 2;
            QString ent, decs;
            Redondea(v, dec, ent, decs);
            t = tipo == QLatin1Char('f') ? ent : Agrupa(ent, s.miles);
            if (dec > 0)
                t += s.decimal + decs;
            if (tipo == QLatin1Char('m'))
                t.prepend(s.moneda);
            if (v < 0 && !EsCero(v, dec))
                t.prepend(QLatin1Char('-'));
            break;
        }
        case 'e': {
            // For e the precision counts significant digits, so one fewer goes after the point;
            // without a precision, fourteen decimals are shown.
            t = QString::number(v, 'E', conPrecision ? std::max(prec - 1, 0) : 14);
            t.replace(QLatin1Char('.'), s.decimal);
            break;
        }
        case 'g':
            t = QString::number(v, 'g', conPrecision ? prec : 15);
            t.replace(QLatin1Char('.'), s.decimal);
            break;
        case 'x':
            // Hexadecimal of the rounded value in upper case, zero-padded to the precision;
            // non-numeric values print as 0.
            t = QString::number(esNumero ? qlonglong(std::llround(v)) : 0, 16).toUpper();
            if (conPrecision)
                t = t.rightJustified(prec, QLatin1Char('0'));
            break;
        default: // 's'
            t = valor.toString();
            if (conPrecision)
                t = t.left(prec);
        }
        // Width pads with spaces, on the right when '-' was given; longer text is never cut.
        if (t.size() < ancho)
            t = izquierda ? t.leftJustified(ancho) : t.rightJustified(ancho);
        r += t;
    }
    QString resto = formato.mid(desde);
    resto.replace(QLatin1String("%%"), QLatin1String("%"));
    return r + resto;
}

// Invalid or null values give empty text; a format class that does not fit the value's type falls
// through to the plain rendering at the end.
QString TextoConFormato(const QVariant &valor, const FormatoVista &formato, bool ocultaCeros)
{
    if (!valor.isValid() || valor.isNull())
        return {};
    // Texto sin formato ni ceros ocultos: tal cual (lo más común; no se busca un número en él)
    if (formato.clase.isEmpty() && !ocultaCeros && valor.typeId() == QMetaType::QString)
        return valor.toString();
    double numero = 0;
    const bool esNumero = ValorNumerico(valor, numero);
    // With ocultaCeros, any value that ValorNumerico reads as zero gives empty text.
    if (ocultaCeros && esNumero && numero == 0)
        return {};
    // Lo que la forma no dice sale de la configuración regional
    SeparadoresFormato s = SeparadoresRegionales();
    // An explicit decimal separator with no thousands separator implies the other of ',' and '.',
    // so decimal "," gives thousands "."; an explicit thousands separator always wins.
    if (!formato.separadorDecimal.isEmpty()) {
        s.decimal = formato.separadorDecimal;
        if (formato.separadorMiles.isEmpty())
            s.miles = s.decimal == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    }
    if (!formato.separadorMiles.isEmpty())
        s.miles = formato.separadorMiles;
    const QString &clase = formato.clase;
    if (clase == QLatin1String("fkNumeric") && esNumero && valor.typeId() != QMetaType::Bool) {
        // A '%' anywhere in the pattern selects printf-like specifiers; otherwise the pattern is
        // read as FormatFloat sections. Non-numeric values skip this branch and print plainly.
        if (formato.cadena.contains(QLatin1Char('%')))
            return FormatoDelphi(formato.cadena, numero, s);
        return FormatoFlotante(formato.cadena, numero, s);
    }
    if (clase == QLatin1String("fkDateTime") && !formato.cadena.isEmpty()) {
        QDateTime f;
        // Dates become midnight timestamps and any other value must be ISO 8601 text; a value that
        // cannot be parsed falls through to plain output.
        if (valor.typeId() == QMetaType::QDate)
            f = QDateTime(valor.toDate(), QTime(0, 0));
        else if (valor.typeId() == QMetaType::QDateTime)
            f = valor.toDateTime();
        else
            f = QDateTime::fromString(valor.toString(), Qt::ISODate);
        if (f.isValid())
            return FormatoFecha(formato.cadena, f);
    }
    if (clase == QLatin1String("fkBoolean") && valor.typeId() == QMetaType::Bool) {
        // The pattern must be exactly two comma-separated texts, the text for true first, as in
        // "Yes,No"; otherwise True or False is printed.
        const QStringList t = formato.cadena.split(QLatin1Char(','));
        if (t.size() == 2)
            return valor.toBool() ? t[0] : t[1];
    }
    // Sin formato
    switch (valor.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // Unformatted floats use up to 15 significant digits with the chosen decimal separator.
        QString t = QString::number(valor.toDouble(), 'g', 15);
        return t.replace(QLatin1Char('.'), s.decimal);
    }
    case QMetaType::QDate:
        return FechaCorta(valor.toDate());
    case QMetaType::QDateTime:
        return FechaCorta(valor.toDate()) + QLatin1Char(' ') + valor.toDateTime().time().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return valor.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        if (valor.metaType() == QMetaType::fromType<Moneda>())
            return valor.value<Moneda>().texto(2);
        return valor.toString();
    }
}

QString FormatoFecha(const QString &formato, const QDateTime &f)
{
    // dd/mm/yyyy hh:nn:ss de Delphi ("mm" tras "h" son minutos); meses y días en español;
    // lo que va entre comillas se copia tal cual
    static const char *diasLargos[] = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};
    static const char *diasCortos[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
    QString r;
    bool trasHora = false;
    // Walks the mask in runs of one letter, compared without case; letters with no meaning and
    // other characters are copied as they are.
    for (int i = 0; i < formato.size();) {
        const QChar c = formato[i].toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text is copied without its quotes, and an unclosed quote copies through to
            // the end.
            const int fin = int(formato.indexOf(formato[i], i + 1));
            const int hasta = fin < 0 ? int(formato.size()) : fin;
            r += formato.mid(i + 1, hasta - i - 1);
            i = hasta + 1;
            continue;
        }
        int n = 1;
        while (i + n < formato.size() && formato[i + n].toLower() == c)
            ++n;
        const QString grupo = formato.mid(i, n);
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, matching the tables; an invalid date
        // gives 0, so -1 here writes no name.
        const int dia = f.date().dayOfWeek() - 1;
        if (c == QLatin1Char('d')) {
            if (n >= 4)
                r += dia >= 0 ? QString::fromUtf8(diasLargos[dia]) : QString();
            else if (n == 3)
                r += dia >= 0 ? QString::fromUtf8(diasCortos[dia]) : QString();
            else
                r += f.toString(QString(n, QLatin1Char('d')));
        } else if (c == QLatin1Char('m')) {
            // trasHora stays set after an hour field until the next m run, so in "hh:mm" the ':'
            // does not reset it and "mm" prints minutes; minutes written this way always have two
            // digits.
            if (trasHora)
                r += f.toString(QStringLiteral("mm"));
            else if (n >= 4)
                r += MesLargo(f.date().month()).toLower();
            else if (n == 3)
                r += MesCorto(f.date().month()).toLower();
            else
                r += f.toString(QString(n, QLatin1Char('M')));
            trasHora = false;
        } else if (c == QLatin1Char('y')) {
            // One or two y give a two-digit year; three or more give the full year.
            r += f.toString(n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
        } else if (c == QLatin1Char('h')) {
            r += f.toString(n >= 2 ? QStringLiteral("hh") : QStringLiteral("h"));
            trasHora = true;
        } else if (c == QLatin1Char('n')) {
            // n is always minutes with two digits, whatever the run length.
            r += f.toString(QStringLiteral("mm"));
        } else if (c == QLatin1Char('s')) {
            r += f.toString(n >= 2 ? QStringLiteral("ss") : QStringLiteral("s"));
        } else {
            r += grupo;
        }
        i += n;
    }
    return r;
}

SeparadoresFormato SeparadoresRegionales()
{
    // Como el motor antiguo seguía la configuración regional de Windows; C y es_MX dan ".", "," y "$"
    const QLocale l;
    // Cached per thread and rebuilt only when the default locale's name differs from the cached
    // one, so a new default locale is picked up on the next call.
    thread_local QString nombre;
    thread_local SeparadoresFormato s;
    if (nombre != l.name() || nombre.isEmpty()) {
        nombre = l.name();
        s = SeparadoresFormato{};
        // The C locale keeps the SeparadoresFormato defaults; other locales supply their decimal
        // point and group separator, and their currency symbol when they have one.
        if (l.language() != QLocale::C) {
            s.decimal = l.decimalPoint();
            s.miles = l.groupSeparator();
            const QString moneda = l.currencySymbol(QLocale::CurrencySymbol);
            if (!moneda.isEmpty())
                s.moneda = moneda;
        }
    }
    return s;
}
