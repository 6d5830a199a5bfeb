/*
 * Turns the text, field or expression of a report view into printable output. Data sets are
 * registered by alias. analiza splits a text at its delimiters, and expresion classifies each part
 * as a field, page counter, clock value, literal or FormatFloat call, passing anything else to
 * Expresion::compila. valorPieza and evalua then read those pieces against a ContextoEvaluacion.
 * Pieces are cached per view address, per expression string and per free text, and they hold
 * FuenteDatos pointers and field indices, so every change to the registered sets clears all three
 * caches through limpia.
 */
#include "report/Evaluador.h"

#include "report/FormatoInforme.h"

#include "common/FormatoNumero.h"

#include <QRegularExpression>

// An alias that is already present (compared case-insensitively) keeps its slot and only has its
// source replaced; a new alias is appended. Either way the caches are emptied, because their
// pieces keep pointers and field indices into the previous sources.
void Evaluador::agregaDatos(const QString &alias, const FuenteDatos *datos)
{
    for (auto &d : m_datos)
        if (d.first.compare(alias, Qt::CaseInsensitive) == 0) {
            d.second = datos;
            limpia();
            return;
        }
    m_datos.append({alias, datos});
    limpia();
}

// The lookup ignores case. When nothing matches and exactly one set is registered, that set
// answers for any alias and a warning notes the substitution. With zero sets, or with two or more,
// the result is null. For example, a form that names frxDBDataset while only Clientes is
// registered reads from Clientes.
const FuenteDatos *Evaluador::datos(const QString &alias) const
{
    for (const auto &d : m_datos)
        if (d.first.compare(alias, Qt::CaseInsensitive) == 0)
            return d.second;
    if (m_datos.size() == 1) {
        // aviso records the message, so constness is cast away; the warning still appears only
        // once per distinct text.
        const_cast<Evaluador *>(this)->aviso(
            QStringLiteral("La forma usa el conjunto \"%1\"; se liga al conjunto \"%2\".").arg(alias, m_datos[0].first));
        return m_datos[0].second;
    }
    return nullptr;
}

// A band tied to a named set takes its row count from that set's source, resolved with the
// single-set rule. An unknown set gives a warning and zero rows. A band with no set uses its own
// filas count.
int Evaluador::filasDe(const Banda &b) const
{
    if (!b.conjunto.isEmpty()) {
        if (const FuenteDatos *d = datos(b.conjunto))
            return d->numFilas();
        const_cast<Evaluador *>(this)->aviso(
            QStringLiteral("La banda %1 usa el conjunto \"%2\", que no existe.").arg(b.nombre, b.conjunto));
        return 0;
    }
    return b.filas;
}

// Messages are deduplicated by exact text. m_avisados grows even when no output list was given, so
// a message suppressed here stays suppressed until olvidaAvisos.
void Evaluador::aviso(const QString &t)
{
    if (m_avisados.contains(t))
        return;
    m_avisados.insert(t);
    if (m_avisos)
        m_avisos->append(t);
}

namespace {
// Limit on FormatFloat calls nested inside each other, counted through m_anidacion while expresion
// recurses.
constexpr int MaximaAnidacion = 32;
}

// Handles one expression without delimiters. A trailing inline format is split off first. The rest
// is then tried, in order, as a data field, a FormatFloat/FormatCurr call, a quoted string, and
// the fixed names compared lowercased. Whatever remains is compiled as a general expression.
PiezaTexto Evaluador::expresion(const QString &exprOriginal, const QString &vista)
{
    PiezaTexto p;
    QString expr = exprOriginal.trimmed();
    // Formato en línea: "<expr> #n%2.2n"
    static const QRegularExpression enLinea(QStringLiteral("^(.*?)\\s+#([nNdDbB])(.*)$"));
    // Example: <ds."Importe"> #n%2.2n leaves expr as <ds."Importe">, class fkNumeric and format
    // string %2.2n. Page# alone is not split, because no whitespace precedes its #.
    const auto mf = enLinea.match(expr);
    if (mf.hasMatch()) {
        expr = mf.captured(1).trimmed();
        const QChar k = mf.captured(2)[0].toLower();
        // The regex allows only n, d or b, so anything that is neither n nor d here is b.
        p.formatoEnLinea.clase = k == QLatin1Char('n') ? QStringLiteral("fkNumeric")
                                 : k == QLatin1Char('d') ? QStringLiteral("fkDateTime")
                                                         : QStringLiteral("fkBoolean");
        p.formatoEnLinea.cadena = mf.captured(3);
    }
    // Accepts alias."name" with or without angle brackets and with spaces around the dot; the
    // alias may contain inner spaces, and its outer spaces are trimmed.
    static const QRegularExpression campo(QStringLiteral("^<?\\s*([A-Za-z_][\\w ]*?)\\s*\\.\\s*\"([^\"]*)\"\\s*>?$"));
    static const QRegularExpression formatFloat(
        QStringLiteral("^(?:FormatFloat|FormatCurr)\\s*\\(\\s*'([^']*)'\\s*,\\s*(.+)\\)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression cadena(QStringLiteral("^'((?:[^']|'')*)'$"));
    const QString e = expr.toLower();
    if (auto m = campo.match(expr); m.hasMatch()) {
        const QString alias = m.captured(1).trimmed();
        const QString nombre = m.captured(2);
        p.tipo = PiezaTexto::Campo;
        // A missing set or field turns the piece into Nada after one warning, so valorPieza never
        // reads through a null source for a Campo piece.
        p.datos = datos(alias);
        if (!p.datos) {
            aviso(QStringLiteral("El conjunto \"%1\" de %2 no existe.").arg(alias, vista));
            p.tipo = PiezaTexto::Nada;
        } else {
            p.campo = p.datos->indiceCampo(nombre);
            if (p.campo < 0) {
                aviso(QStringLiteral("El campo %1.\"%2\" de %3 no existe.").arg(alias, nombre, vista));
                p.tipo = PiezaTexto::Nada;
            }
        }
    } else if (auto m = formatFloat.match(expr); m.hasMatch()) {
        // Past the limit the piece prints nothing instead of recursing further.
        if (m_anidacion >= MaximaAnidacion) {
            aviso(QStringLiteral("Expresión de %1 con más de %2 niveles anidados; no se imprime.").arg(vista).arg(MaximaAnidacion));
            p.tipo = PiezaTexto::Nada;
            return p;
        }
        ++m_anidacion;
        PiezaTexto dentro = expresion(m.captured(2), vista);
        --m_anidacion;
        // Only a plain field inside becomes FormatoCampo. It keeps the inner field's source and
        // index and stores the pattern in texto, which evalua later applies.
        if (dentro.tipo == PiezaTexto::Campo) {
            p = dentro;
            p.tipo = PiezaTexto::FormatoCampo;
            p.texto = m.captured(1);
        } else {
            // Otra cosa dentro de FormatFloat: el evaluador general
            p = calculada(expr, vista);
        }
    } else if (auto m = cadena.match(expr); m.hasMatch()) {
        p.tipo = PiezaTexto::Literal;
        // Doubled quotes collapse to one: 'It''s' gives It's.
        p.texto = m.captured(1).replace(QLatin1String("''"), QLatin1String("'"));
    } else if (e == QLatin1String("page#") || e == QLatin1String("page")) {
        p.tipo = PiezaTexto::Pagina;
    } else if (e == QLatin1String("totalpages#") || e == QLatin1String("totalpages")) {
        p.tipo = PiezaTexto::TotalPaginas;
    } else if (e == QLatin1String("line#") || e == QLatin1String("line")) {
        p.tipo = PiezaTexto::Linea;
    } else if (e == QLatin1String("date")) {
        p.tipo = PiezaTexto::Fecha;
    } else if (e == QLatin1String("time")) {
        p.tipo = PiezaTexto::Hora;
    } else if (e == QLatin1String("now")) {
        p.tipo = PiezaTexto::FechaHora;
    } else {
        // calculada builds a fresh piece, so the inline format split off above is saved and put
        // back onto it.
        const FormatoVista enLinea = p.formatoEnLinea;
        p = calculada(expr, vista);
        p.formatoEnLinea = enLinea;
    }
    return p;
}

// On success the piece becomes Calculada and owns the compiled tree; on failure it warns with the
// parser's message and becomes Nada.
PiezaTexto Evaluador::calculada(const QString &expr, const QString &vista)
{
    PiezaTexto p;
    QString error;
    p.calculo = compila(expr, &error);
    if (p.calculo) {
        p.tipo = PiezaTexto::Calculada;
    } else {
        aviso(QStringLiteral("Expresión no soportada en %1: %2 (%3)").arg(vista, expr, error));
        p.tipo = PiezaTexto::Nada;
    }
    return p;
}

// The resolver binds each field reference at compile time. It goes through datos, so the
// single-set fallback and its warning apply here too, and it reports failure when the set or the
// field index is missing.
std::shared_ptr<Expresion> Evaluador::compila(const QString &expr, QString *error)
{
    return Expresion::compila(
        expr,
        [this](const QString &alias, const QString &campo, const FuenteDatos *&d, int &i) {
            d = datos(alias);
            i = d ? d->indiceCampo(campo) : -1;
            return d && i >= 0;
        },
        error);
}

// Copies the context into the expression environment. m_variables is passed as a pointer and may
// be null. topeFila is not carried over.
QVariant Evaluador::valor(const Expresion &e, const ContextoEvaluacion &c) const
{
    EntornoExpresion en;
    en.fila = c.fila;
    en.pagina = c.pagina;
    en.totalPaginas = c.totalPaginas;
    en.linea = c.linea;
    en.filasDatos = c.filasDatos;
    en.ahora = c.ahora;
    en.variables = m_variables;
    return e.evalua(en);
}

// Delimiters come as "open,close"; a missing or empty side falls back to [ and ]. Example: "Total
// [Page#] de [TotalPages#]" gives Literal "Total ", Pagina, Literal " de ", TotalPaginas.
QList<PiezaTexto> Evaluador::analiza(const QString &texto, const QString &delimitadores, const QString &vista)
{
    QList<PiezaTexto> r;
    QString abre = QStringLiteral("["), cierra = QStringLiteral("]");
    const auto d = delimitadores.split(QLatin1Char(','));
    if (d.size() == 2 && !d[0].isEmpty() && !d[1].isEmpty()) {
        abre = d[0];
        cierra = d[1];
    }
    QString literal;
    int i = 0;
    const int n = int(texto.size());
    while (i < n) {
        if (texto.mid(i, abre.size()) != abre) {
            literal += texto[i++];
            continue;
        }
        // Busca el cierre que corresponde, saltando comillas y corchetes anidados
        int j = i + int(abre.size());
        int nivel = 1;
        QChar comilla;
        // Quoted runs are skipped whole, so in [ 'a]b' ] the inner ] does not close the
        // expression. Nested opens raise the level, unless open and close are the same string, in
        // which case the first occurrence closes.
        while (j < n) {
            const QChar c = texto[j];
            if (!comilla.isNull()) {
                if (c == comilla)
                    comilla = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                comilla = c;
            } else if (texto.mid(j, abre.size()) == abre && abre != cierra) {
                ++nivel;
            } else if (texto.mid(j, cierra.size()) == cierra) {
                if (--nivel == 0)
                    break;
            }
            ++j;
        }
        // An open delimiter without its close keeps the rest of the text, delimiter included, as
        // literal and ends the scan.
        if (j >= n) { // sin cierre: literal
            literal += texto.mid(i);
            break;
        }
        if (!literal.isEmpty()) {
            r.append({PiezaTexto::Literal, literal, nullptr, -1, {}, {}});
            literal.clear();
        }
        // The text between the delimiters is classified on its own, and scanning resumes after the
        // close.
        r.append(expresion(texto.mid(i + abre.size(), j - i - abre.size()), vista));
        i = j + int(cierra.size());
    }
    if (!literal.isEmpty())
        r.append({PiezaTexto::Literal, literal, nullptr, -1, {}, {}});
    return r;
}

// A row of -1 (no current record) is clamped to row 0, so a header printed before any record shows
// the first one. Time comes back as text; dates and date-times come back as typed values.
QVariant Evaluador::valorPieza(const PiezaTexto &p, const ContextoEvaluacion &c) const
{
    switch (p.tipo) {
    case PiezaTexto::Literal: return p.texto;
    case PiezaTexto::Campo:
    case PiezaTexto::FormatoCampo: return p.datos->valor(std::max(c.fila, 0), p.campo);
    case PiezaTexto::Pagina: return c.pagina;
    case PiezaTexto::TotalPaginas: return c.totalPaginas;
    case PiezaTexto::Linea: return c.linea;
    case PiezaTexto::Fecha: return c.ahora.date();
    case PiezaTexto::Hora: return c.ahora.time().toString(QStringLiteral("hh:mm:ss"));
    case PiezaTexto::FechaHora: return c.ahora;
    case PiezaTexto::Calculada: return p.calculo ? valor(*p.calculo, c) : QVariant();
    case PiezaTexto::Nada: return {};
    }
    return {};
}

// Literals pass through untouched. A FormatoCampo piece formats numeric values with its pattern
// and falls back to the plain string otherwise. Other pieces use their inline format when it has a
// class, else the view's format; both honour hide-zeros.
QString Evaluador::evalua(const QList<PiezaTexto> &piezas, const Vista &v, const ContextoEvaluacion &c) const
{
    QString r;
    for (const PiezaTexto &p : piezas) {
        if (p.tipo == PiezaTexto::Literal) {
            r += p.texto;
            continue;
        }
        const QVariant valor = valorPieza(p, c);
        if (p.tipo == PiezaTexto::FormatoCampo) {
            double x = 0;
            r += ValorNumerico(valor, x) ? FormatoFlotante(p.texto, x, SeparadoresRegionales()) : valor.toString();
        } else if (!p.formatoEnLinea.clase.isEmpty()) {
            r += TextoConFormato(valor, p.formatoEnLinea, v.ocultaCeros);
        } else {
            r += TextoConFormato(valor, v.formato, v.ocultaCeros);
        }
    }
    return r;
}

// Pieces are compiled once per view and keyed by the view's address, so the view must stay at that
// address while cached. A bound DataField wins over the text. Without a set name the field is
// looked up in frxDBDataset, which the single-set rule maps to the only set.
QString Evaluador::textoMemo(const Vista &v, const ContextoEvaluacion &c)
{
    auto it = m_compilados.find(&v);
    if (it == m_compilados.end()) {
        QList<PiezaTexto> piezas;
        if (!v.campo.isEmpty()) {
            PiezaTexto p = expresion(QStringLiteral("%1.\"%2\"").arg(v.conjunto.isEmpty() ? QStringLiteral("frxDBDataset") : v.conjunto, v.campo), v.nombre);
            piezas.append(p);
        } else if (v.permiteExpresiones) {
            piezas = analiza(v.texto, v.delimitadores, v.nombre);
        } else {
            piezas.append({PiezaTexto::Literal, v.texto, nullptr, -1, {}, {}});
        }
        it = m_compilados.insert(&v, piezas);
    }
    return evalua(*it, v, c);
}

// Shares m_compilados and its key with textoMemo. The source is chosen in this order: DataField,
// then a non-blank Expression, then the text parsed for expressions.
QVariant Evaluador::datoVista(const Vista &v, const ContextoEvaluacion &c)
{
    auto it = m_compilados.find(&v);
    if (it == m_compilados.end()) {
        QList<PiezaTexto> piezas;
        if (!v.campo.isEmpty())
            piezas.append(expresion(QStringLiteral("%1.\"%2\"").arg(v.conjunto.isEmpty() ? QStringLiteral("frxDBDataset") : v.conjunto, v.campo), v.nombre));
        else if (!v.expresion.trimmed().isEmpty())
            piezas.append(expresion(v.expresion, v.nombre));
        else
            piezas = analiza(v.texto, v.delimitadores, v.nombre);
        it = m_compilados.insert(&v, piezas);
    }
    // When the view is a single bound field, the raw value is returned if it is a byte array or
    // the view is an image, so binary data is not turned into text.
    if (it->size() == 1 && (it->at(0).tipo == PiezaTexto::Campo)) {
        const QVariant x = valorPieza(it->at(0), c);
        if (x.typeId() == QMetaType::QByteArray)
            return x; // imagen en bytes
        if (v.tipo == TipoVista::Imagen)
            return x;
    }
    FormatoVista sinFormato;
    QString r;
    for (const PiezaTexto &p : *it)
        r += p.tipo == PiezaTexto::Literal ? p.texto : TextoConFormato(valorPieza(p, c), sinFormato, false);
    return r;
}

// Caches the piece by expression text. Only the row is set in the context, so page and total pages
// read 1 and line reads 0.
QString Evaluador::valorExpresion(const QString &expr, int fila, const QString &quien)
{
    auto it = m_expresiones.find(expr);
    if (it == m_expresiones.end())
        it = m_expresiones.insert(expr, expresion(expr, quien));
    ContextoEvaluacion c;
    c.fila = fila;
    return TextoConFormato(valorPieza(*it, c), FormatoVista{}, false);
}

QString Evaluador::textoLibre(const QString &texto, const Vista &v, const ContextoEvaluacion &c)
{
    auto it = m_textosLibres.find(texto);
    if (it == m_textosLibres.end()) {
        // Once more than 10000 different texts are cached, the whole cache is dropped and refilled
        // from scratch.
        if (m_textosLibres.size() > 10000)
            m_textosLibres.clear(); // textos distintos en cada registro: no crece sin fin
        // Texts with expressions disabled are stored as a single literal piece, so later calls
        // skip parsing as well.
        it = m_textosLibres.insert(texto, v.permiteExpresiones ? analiza(texto, v.delimitadores, v.nombre)
                                                              : QList<PiezaTexto>{{PiezaTexto::Literal, texto, nullptr, -1, {}, {}}});
    }
    return evalua(*it, v, c);
}
