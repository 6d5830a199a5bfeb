/*
 * Compiles report expressions into a tree of nodes and evaluates the tree against an
 * EntornoExpresion. Analizador is a recursive-descent parser that keeps one token of lookahead
 * from avanza. Precedence runs from or, and, not and the comparisons, through + and -, then *, /,
 * div and mod, down to signs and primaries. Field references are bound during parsing into Campo
 * nodes that hold a source pointer and column index, so the sources must outlive the compiled
 * Expresion. Integer and Moneda arithmetic stays exact while it fits in 64 bits and otherwise
 * falls back to double.
 */
#include "report/Expresion.h"

#include "report/FormatoInforme.h"
#include "report/FuenteDatos.h"

#include "common/Moneda.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>
#include <vector>

// Booleans count as 1 or 0; anything ValorNumerico cannot read counts as 0.
double NumeroDe(const QVariant &v)
{
    double x = 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return ValorNumerico(v, x) ? x : 0;
}

// Text of a value with an empty view format and no zero hiding; concatenation and the text
// functions use this form.
QString TextoDe(const QVariant &v)
{
    return TextoConFormato(v, FormatoVista{}, false);
}

// A string is true only when it reads true or 1 after trimming and lowercasing, so yes and 2 are
// false. Other types are true when their numeric view is non-zero.
bool LogicoDe(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1");
    }
    return NumeroDe(v) != 0;
}

namespace {

// Bool and Moneda count as numbers here, so true + 1 adds instead of concatenating.
bool EsNumero(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<Moneda>();
    }
}

// Only Int, LongLong and UInt take the exact integer paths; ULongLong is numeric but goes through
// double.
bool EsEntero(const QVariant &v)
{
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt;
}

bool EsMoneda(const QVariant &v) { return v.metaType() == QMetaType::fromType<Moneda>(); }

} // namespace

namespace {

// Entero de un número, saturado a 64 bits (NaN: 0): convertir un double fuera de rango no vale
qint64 EnteroDe(double x)
{
    // Example: 1e30 saturates to the qint64 maximum and -3.7 truncates to -3. The upper test
    // compares against 2^63 as a double, which is the first value the cast could not hold.
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (x <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(x);
}

// Diezmilésimas de un importe o de un entero; false si el entero no cabe como importe
bool Diezmilesimas(const QVariant &v, qint64 &r)
{
    // Callers pass only Moneda or integer values. An integer n becomes n * Moneda::Escala, and the
    // function returns false when that product overflows.
    if (EsMoneda(v)) {
        r = v.value<Moneda>().diezmilesimas();
        return true;
    }
    return !__builtin_mul_overflow(qint64(v.toLongLong()), qint64(Moneda::Escala), &r);
}

// Operación exacta en 64 bits ('op' da false si se desborda); si no cabe, el resultado en double
template <typename Op>
QVariant EnteroODouble(qint64 x, qint64 y, Op op, double aproximado)
{
    // Example: the qint64 maximum plus 1 fails the overflow check, so the double sum is returned
    // instead.
    qint64 r = 0;
    return op(x, y, &r) ? QVariant(r) : QVariant(aproximado);
}

// Both operands are scaled to Moneda units, and an exact result is wrapped back into Moneda. An
// overflow in either scaling or in op gives the double approximation.
template <typename Op>
QVariant ImporteODouble(const QVariant &a, const QVariant &b, Op op, double aproximado)
{
    qint64 x = 0, y = 0, r = 0;
    if (Diezmilesimas(a, x) && Diezmilesimas(b, y) && op(x, y, &r))
        return QVariant::fromValue(Moneda::deDiezmilesimas(r));
    return aproximado;
}

// Parte entera sin pasar por double cuando ya es entero o importe (no pierde dígitos)
qint64 EnteroExacto(const QVariant &v)
{
    // Integers and Moneda keep all their digits. Moneda divides its scaled value by the scale,
    // which truncates toward zero.
    if (EsEntero(v))
        return v.toLongLong();
    if (EsMoneda(v))
        return v.value<Moneda>().diezmilesimas() / Moneda::Escala;
    return EnteroDe(NumeroDe(v));
}

// Wrap the overflow-checked builtins in the shape EnteroODouble and ImporteODouble expect: true
// means r holds the exact result.
bool Suma(qint64 x, qint64 y, qint64 *r) { return !__builtin_add_overflow(x, y, r); }
bool Resta(qint64 x, qint64 y, qint64 *r) { return !__builtin_sub_overflow(x, y, r); }
bool Producto(qint64 x, qint64 y, qint64 *r) { return !__builtin_mul_overflow(x, y, r); }

} // namespace

// ------------------------------------------------------------------ nodos

class NodoExpresion
{
public:
    // Each node evaluates its children recursively, so evaluation depth is bounded only by the
    // parser's limits.
    virtual ~NodoExpresion() = default;
    virtual QVariant evalua(const EntornoExpresion &e) const = 0;
};

namespace {

using Nodo = std::unique_ptr<NodoExpresion>;

// A literal number or string, folded into the tree during parsing.
class Constante : public NodoExpresion
{
public:
    explicit Constante(QVariant v) : m_v(std::move(v)) {}
    QVariant evalua(const EntornoExpresion &) const override { return m_v; }

private:
    QVariant m_v;
};

// Reads column m_i of a source bound during parsing; a row of -1 reads row 0.
class Campo : public NodoExpresion
{
public:
    Campo(const FuenteDatos *d, int i) : m_d(d), m_i(i) {}
    QVariant evalua(const EntornoExpresion &e) const override { return m_d->valor(std::max(e.fila, 0), m_i); }

private:
    const FuenteDatos *m_d;
    int m_i;
};

// Names arrive lowercased from the parser. The fixed names are checked first, then the script
// variables, then a trailing .eof. Variable keys must therefore be lowercase to match. Anything
// else evaluates to null.
class Variable : public NodoExpresion
{
public:
    explicit Variable(QString n) : m_n(std::move(n)) {}
    QVariant evalua(const EntornoExpresion &e) const override
    {
        if (m_n == QLatin1String("page#") || m_n == QLatin1String("page")) return e.pagina;
        if (m_n == QLatin1String("totalpages#") || m_n == QLatin1String("totalpages")) return e.totalPaginas;
        if (m_n == QLatin1String("line#") || m_n == QLatin1String("line")) return e.linea;
        if (m_n == QLatin1String("date")) return e.ahora.date();
        if (m_n == QLatin1String("time")) return e.ahora.time().toString(QStringLiteral("hh:mm:ss"));
        if (m_n == QLatin1String("now")) return e.ahora;
        if (m_n == QLatin1String("true")) return true;
        if (m_n == QLatin1String("false")) return false;
        // A script variable with the same name takes precedence over the .eof rule. That rule is
        // true only in a data band (filasDatos >= 0) once the row has passed the last one: with 5
        // rows, row 5 is Eof and row 4 is not.
        if (e.variables) {
            auto it = e.variables->find(m_n);
            if (it != e.variables->end())
                return *it;
        }
        // frxDBDataset.Eof: el guion ya pasó del último registro con Next
        if (m_n.endsWith(QLatin1String(".eof")))
            return e.filasDatos >= 0 && e.fila >= e.filasDatos;
        return {};
    }
    const QString &nombre() const { return m_n; }

private:
    QString m_n;
};

// not negates the logical view of its operand. Unary minus keeps Moneda and integers exact by
// computing 0 - a, so negating the qint64 minimum overflows and falls back to double.
class Unario : public NodoExpresion
{
public:
    Unario(QString op, Nodo a) : m_op(std::move(op)), m_a(std::move(a)) {}
    QVariant evalua(const EntornoExpresion &e) const override
    {
        const QVariant a = m_a->evalua(e);
        if (m_op == QLatin1String("not"))
            return !LogicoDe(a);
        if (EsMoneda(a))
            return ImporteODouble(QVariant(qint64(0)), a, Resta, -NumeroDe(a));
        if (EsEntero(a))
            return EnteroODouble(0, a.toLongLong(), Resta, -NumeroDe(a));
        return -NumeroDe(a);
    }

private:
    QString m_op;
    Nodo m_a;
};

// The parser lowercases div and mod before they arrive here; other operators are stored as
// symbols.
class Binario : public NodoExpresion
{
public:
    Binario(QString op, Nodo a, Nodo b) : m_op(std::move(op)), m_a(std::move(a)), m_b(std::move(b)) {}
    QVariant evalua(const EntornoExpresion &e) const override
    {
        // and and or short-circuit: the right side is not evaluated when the left side already
        // decides the result.
        if (m_op == QLatin1String("and"))
            return LogicoDe(m_a->evalua(e)) && LogicoDe(m_b->evalua(e));
        if (m_op == QLatin1String("or"))
            return LogicoDe(m_a->evalua(e)) || LogicoDe(m_b->evalua(e));
        const QVariant a = m_a->evalua(e), b = m_b->evalua(e);
        // Example for importes: a Moneda plus 3 scales the 3 into Moneda units and adds exactly; 3
        // + 4 takes the enteros path instead.
        const bool numeros = EsNumero(a) && EsNumero(b);
        // Importes y enteros quedan exactos mientras caben en 64 bits; si no, el resultado va en double
        const bool importes = (EsMoneda(a) || EsEntero(a)) && (EsMoneda(b) || EsEntero(b)) && (EsMoneda(a) || EsMoneda(b));
        const bool enteros = EsEntero(a) && EsEntero(b);
        if (m_op == QLatin1String("+")) {
            // + with any non-number concatenates the texts, so 'N' + 5 gives N5. - and * have no
            // such branch and read strings through NumeroDe.
            if (!numeros)
                return TextoDe(a) + TextoDe(b);
            if (importes)
                return ImporteODouble(a, b, Suma, NumeroDe(a) + NumeroDe(b));
            if (enteros)
                return EnteroODouble(a.toLongLong(), b.toLongLong(), Suma, NumeroDe(a) + NumeroDe(b));
            return NumeroDe(a) + NumeroDe(b);
        }
        if (m_op == QLatin1String("-")) {
            if (importes)
                return ImporteODouble(a, b, Resta, NumeroDe(a) - NumeroDe(b));
            if (enteros)
                return EnteroODouble(a.toLongLong(), b.toLongLong(), Resta, NumeroDe(a) - NumeroDe(b));
            return NumeroDe(a) - NumeroDe(b);
        }
        if (m_op == QLatin1String("*")) {
            // Importe por entero: las diezmilésimas por el entero
            if ((EsMoneda(a) && EsEntero(b)) || (EsEntero(a) && EsMoneda(b)))
                return EsMoneda(a) ? ImporteVeces(a, b.toLongLong()) : ImporteVeces(b, a.toLongLong());
            if (enteros)
                return EnteroODouble(a.toLongLong(), b.toLongLong(), Producto, NumeroDe(a) * NumeroDe(b));
            return NumeroDe(a) * NumeroDe(b);
        }
        // Division always gives a double (7 / 2 is 3.5), and a zero divisor gives a null value.
        if (m_op == QLatin1String("/")) {
            const double d = NumeroDe(b);
            return d == 0 ? QVariant() : QVariant(NumeroDe(a) / d);
        }
        // Both sides are truncated to integers first, so 7.9 div 2 is 3, and C++ truncation makes
        // -7 mod 2 equal -1. A divisor that truncates to zero gives null.
        if (m_op == QLatin1String("div") || m_op == QLatin1String("mod")) {
            const qint64 d = EnteroDe(NumeroDe(b));
            if (d == 0)
                return {};
            const qint64 n = EnteroDe(NumeroDe(a));
            if (d == -1) // el mínimo entre -1 no cabe
                return m_op == QLatin1String("div") ? EnteroODouble(0, n, Resta, -double(n)) : QVariant(qint64(0));
            return m_op == QLatin1String("div") ? n / d : n % d;
        }
        // Comparaciones: números como números, lo demás como texto
        int c = 0;
        // Comparisons are numeric when both sides are numbers, or when a number meets a numeric
        // string, so 10 = '10.0' is true. Two numeric strings compare as text, which makes '10' <
        // '9'.
        if (numeros || (EsNumero(a) && ValorNumericoTexto(b)) || (EsNumero(b) && ValorNumericoTexto(a))) {
            const double x = NumeroDe(a), y = NumeroDe(b);
            c = x < y ? -1 : x > y ? 1 : 0;
        } else if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate) {
            // Two dates compare by date. Mixed or other types compare as text with
            // QString::compare, which is case-sensitive.
            c = a.toDate() < b.toDate() ? -1 : a.toDate() > b.toDate() ? 1 : 0;
        } else {
            c = QString::compare(TextoDe(a), TextoDe(b));
            c = c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        // Each comparison works from c, which is -1, 0 or 1; an unknown operator gives null.
        if (m_op == QLatin1String("=")) return c == 0;
        if (m_op == QLatin1String("<>")) return c != 0;
        if (m_op == QLatin1String("<")) return c < 0;
        if (m_op == QLatin1String(">")) return c > 0;
        if (m_op == QLatin1String("<=")) return c <= 0;
        if (m_op == QLatin1String(">=")) return c >= 0;
        return {};
    }

private:
    // Exact while the scaled value times the count fits in 64 bits; otherwise the double product
    // is returned.
    static QVariant ImporteVeces(const QVariant &importe, qint64 veces)
    {
        qint64 r = 0;
        if (Producto(importe.value<Moneda>().diezmilesimas(), veces, &r))
            return QVariant::fromValue(Moneda::deDiezmilesimas(r));
        return NumeroDe(importe) * double(veces);
    }
    // Only actual QString values count as numeric text.
    static bool ValorNumericoTexto(const QVariant &v)
    {
        double x = 0;
        return v.typeId() == QMetaType::QString && ValorNumerico(v, x);
    }
    QString m_op;
    Nodo m_a, m_b;
};

// A date becomes midnight of that day and a date-time passes through; anything else is parsed as
// ISO 8601 text. A failed parse is invalid, and the date functions then return empty text.
QDateTime FechaDe(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return QDateTime::fromString(v.toString(), Qt::ISODate);
}

// A function call whose name is lowercased and whose argument count was already checked by
// conocida during parsing.
class Llamada : public NodoExpresion
{
public:
    Llamada(QString f, std::vector<Nodo> args) : m_f(std::move(f)), m_args(std::move(args)) {}

    QVariant evalua(const EntornoExpresion &e) const override
    {
        // Arguments are evaluated on demand, so iif evaluates only the branch it picks.
        if (m_f == QLatin1String("iif"))
            return LogicoDe(arg(0, e)) ? arg(1, e) : arg(2, e);
        if (m_f == QLatin1String("formatfloat") || m_f == QLatin1String("formatcurr"))
            return FormatoFlotante(TextoDe(arg(0, e)), NumeroDe(arg(1, e)), SeparadoresRegionales());
        if (m_f == QLatin1String("format")) {
            const QVariant v = arg(1, e);
            return FormatoDelphi(TextoDe(arg(0, e)), v, SeparadoresRegionales());
        }
        if (m_f == QLatin1String("formatdatetime")) {
            const QDateTime f = FechaDe(arg(1, e));
            return f.isValid() ? FormatoFecha(TextoDe(arg(0, e)), f) : QString();
        }
        if (m_f == QLatin1String("datetostr")) {
            const QDateTime f = FechaDe(arg(0, e));
            return f.isValid() ? FormatoFecha(QStringLiteral("dd/mm/yyyy"), f) : QString();
        }
        if (m_f == QLatin1String("timetostr")) {
            const QDateTime f = FechaDe(arg(0, e));
            return f.isValid() ? f.time().toString(QStringLiteral("hh:mm:ss")) : QString();
        }
        if (m_f == QLatin1String("trim")) return TextoDe(arg(0, e)).trimmed();
        if (m_f == QLatin1String("uppercase")) return TextoDe(arg(0, e)).toUpper();
        if (m_f == QLatin1String("lowercase")) return TextoDe(arg(0, e)).toLower();
        if (m_f == QLatin1String("length")) return qint64(TextoDe(arg(0, e)).size());
        // Positions are 1-based: copy('abcdef', 2, 3) gives bcd. A start below 1 or past the end,
        // or a count of zero or less, gives empty text.
        if (m_f == QLatin1String("copy")) {
            const QString t = TextoDe(arg(0, e));
            const qint64 desde = EnteroDe(NumeroDe(arg(1, e)));
            const qint64 cuantos = EnteroDe(NumeroDe(arg(2, e)));
            if (desde < 1 || cuantos <= 0 || desde > t.size())
                return QString();
            return t.mid(desde - 1, cuantos);
        }
        // indexOf returns -1 when the text is absent, so pos returns 0 in that case; pos('c',
        // 'abc') is 3.
        if (m_f == QLatin1String("pos")) return qint64(TextoDe(arg(1, e)).indexOf(TextoDe(arg(0, e))) + 1);
        if (m_f == QLatin1String("inttostr")) return QString::number(EnteroExacto(arg(0, e)));
        if (m_f == QLatin1String("floattostr")) {
            // Uses 15 significant digits, so 0.1 + 0.2 prints as 0.3.
            QString t = QString::number(NumeroDe(arg(0, e)), 'g', 15);
            return t;
        }
        if (m_f == QLatin1String("strtofloat")) {
            double x = 0;
            return ValorNumerico(QVariant(TextoDe(arg(0, e))), x) ? x : 0.0;
        }
        // Reads through NumeroDe, so a non-numeric string gives 0 and '3.9' truncates to 3.
        if (m_f == QLatin1String("strtoint")) return EnteroDe(NumeroDe(QVariant(TextoDe(arg(0, e)))));
        // Integers pass through exactly. Other values, Moneda included, round half away from zero
        // through std::round (2.5 to 3, -2.5 to -3) and saturate through EnteroDe.
        if (m_f == QLatin1String("round")) {
            const QVariant v = arg(0, e);
            return EsEntero(v) ? EnteroExacto(v) : EnteroDe(std::round(NumeroDe(v)));
        }
        // int and frac return doubles: int(-2.7) is -2 and frac(-2.7) is about -0.7.
        if (m_f == QLatin1String("int")) return std::trunc(NumeroDe(arg(0, e)));
        if (m_f == QLatin1String("frac")) {
            const double x = NumeroDe(arg(0, e));
            return x - std::trunc(x);
        }
        if (m_f == QLatin1String("abs")) {
            const QVariant v = arg(0, e);
            // A Moneda keeps its type unless it holds the minimum scaled value, whose negation
            // would not fit. That value and every non-Moneda value go through fabs on the double.
            if (EsMoneda(v) && v.value<Moneda>().diezmilesimas() != std::numeric_limits<qint64>::min())
                return QVariant::fromValue(v.value<Moneda>() < Moneda() ? -v.value<Moneda>() : v.value<Moneda>());
            return std::fabs(NumeroDe(v));
        }
        // The zero-argument calls read the environment's clock, as the bare names in Variable do.
        if (m_f == QLatin1String("date")) return e.ahora.date();
        if (m_f == QLatin1String("now")) return e.ahora;
        if (m_f == QLatin1String("time")) return e.ahora.time().toString(QStringLiteral("hh:mm:ss"));
        return {};
    }

    // Funciones conocidas y su número de argumentos (mínimo, máximo)
    static bool conocida(const QString &f, int n)
    {
        // A name missing from the table, or called with a count outside its minimum and maximum,
        // is rejected during parsing. A bare name with a zero-argument entry (date, now, time)
        // also becomes a call.
        static const QHash<QString, QPair<int, int>> tabla = {
            {"iif", {3, 3}},        {"formatfloat", {2, 2}}, {"formatcurr", {2, 2}}, {"format", {2, 2}},
            {"formatdatetime", {2, 2}}, {"datetostr", {1, 1}}, {"timetostr", {1, 1}}, {"trim", {1, 1}},
            {"uppercase", {1, 1}},  {"lowercase", {1, 1}},   {"length", {1, 1}},     {"copy", {3, 3}},
            {"pos", {2, 2}},        {"inttostr", {1, 1}},    {"floattostr", {1, 1}}, {"strtofloat", {1, 1}},
            {"strtoint", {1, 1}},   {"round", {1, 1}},       {"int", {1, 1}},        {"frac", {1, 1}},
            {"abs", {1, 1}},        {"date", {0, 0}},        {"now", {0, 0}},        {"time", {0, 0}},
        };
        auto it = tabla.find(f);
        return it != tabla.end() && n >= it->first && n <= it->second;
    }

private:
    // A missing argument reads as null instead of indexing past the vector.
    QVariant arg(size_t i, const EntornoExpresion &e) const { return i < m_args.size() ? m_args[i]->evalua(e) : QVariant(); }
    QString m_f;
    std::vector<Nodo> m_args;
};

// ------------------------------------------------------------------ lectura

struct Token
{
    // Fin also marks exhausted input. valor holds the parsed constant for Numero and Cadena
    // tokens.
    enum Tipo { Fin, Numero, Cadena, Nombre, Campo, Simbolo } tipo = Fin;
    QString texto;
    QString alias; // Campo: conjunto
    QVariant valor;
};

// Holds references to the text and the resolver, so it must not outlive them. The constructor
// reads the first token into m_tok, which is the one token of lookahead.
class Analizador
{
public:
    Analizador(const QString &t, const Expresion::Resolutor &r) : m_t(t), m_r(r) { avanza(); }

    // A parse that leaves tokens unconsumed fails: a = b = c stops after a = b because comparisons
    // do not chain. Any recorded error discards the tree, even a complete one.
    Nodo todo()
    {
        Nodo n = expr();
        if (n && m_tok.tipo != Token::Fin)
            falla(QStringLiteral("sobra \"%1\"").arg(m_tok.texto));
        return m_error.isEmpty() ? std::move(n) : nullptr;
    }
    const QString &error() const { return m_error; }

private:
    // Keeps only the first error; later failures that cascade from it are ignored.
    void falla(const QString &e)
    {
        if (m_error.isEmpty())
            m_error = e;
    }

    // Reads the next token from m_i into m_tok. On most errors it records the message and moves
    // m_i to the end, leaving a Fin token.
    void avanza()
    {
        m_tok = Token{};
        const int n = int(m_t.size());
        while (m_i < n && m_t[m_i].isSpace())
            ++m_i;
        if (m_i >= n)
            return;
        const QChar c = m_t[m_i];
        // Digits and dots are read first, then an exponent only if digits follow it, so 2e stays 2
        // and leaves e as a name. Text without a dot or exponent that fits a qlonglong becomes an
        // integer; otherwise it becomes a double. So 12 is an integer, 1.5e3 is 1500.0, and a
        // 20-digit run becomes a double.
        if (c.isDigit() || (c == QLatin1Char('.') && m_i + 1 < n && m_t[m_i + 1].isDigit())) {
            int j = m_i;
            while (j < n && (m_t[j].isDigit() || m_t[j] == QLatin1Char('.')))
                ++j;
            if (j < n && (m_t[j] == QLatin1Char('e') || m_t[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (m_t[k] == QLatin1Char('+') || m_t[k] == QLatin1Char('-')))
                    ++k;
                if (k < n && m_t[k].isDigit()) {
                    j = k;
                    while (j < n && m_t[j].isDigit())
                        ++j;
                }
            }
            const QString num = m_t.mid(m_i, j - m_i);
            m_tok.tipo = Token::Numero;
            m_tok.texto = num;
            bool ok = false;
            if (!num.contains(QLatin1Char('.')) && !num.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
                const qlonglong v = num.toLongLong(&ok);
                if (ok)
                    m_tok.valor = v;
            }
            if (!ok)
                m_tok.valor = num.toDouble();
            m_i = j;
            return;
        }
        // A run of quoted parts and #n parts forms one string: 'a'#n'b' joins a, the character
        // with code n, and b. A # with no digits, or with a code outside 1 to 0xFFFF, fails.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            // 'texto' con '' dentro, seguido de #13#10 y más cadenas
            QString r;
            while (m_i < n && (m_t[m_i] == QLatin1Char('\'') || m_t[m_i] == QLatin1Char('#'))) {
                if (m_t[m_i] == QLatin1Char('#')) {
                    int j = m_i + 1;
                    while (j < n && m_t[j].isDigit())
                        ++j;
                    const int cod = m_t.mid(m_i + 1, j - m_i - 1).toInt();
                    if (j == m_i + 1 || cod <= 0 || cod > 0xFFFF) {
                        falla(QStringLiteral("carácter # no válido"));
                        return;
                    }
                    r += QChar(cod);
                    m_i = j;
                    continue;
                }
                int j = m_i + 1;
                bool cerrada = false;
                while (j < n) {
                    if (m_t[j] == QLatin1Char('\'')) {
                        if (j + 1 < n && m_t[j + 1] == QLatin1Char('\'')) {
                            r += QLatin1Char('\'');
                            j += 2;
                            continue;
                        }
                        cerrada = true;
                        break;
                    }
                    r += m_t[j++];
                }
                if (!cerrada) {
                    falla(QStringLiteral("falta la comilla de cierre"));
                    m_i = n;
                    return;
                }
                m_i = j + 1;
            }
            m_tok.tipo = Token::Cadena;
            m_tok.valor = r;
            m_tok.texto = r;
            return;
        }
        // A bracketed field reference is tried first; when it does not match, < falls through to
        // the operator checks below.
        if (c == QLatin1Char('<')) {
            // <conjunto."campo"> o un operador
            static const QRegularExpression campo(QStringLiteral("^<\\s*([A-Za-z_][\\w ]*?)\\s*\\.\\s*\"([^\"]*)\"\\s*>"));
            const auto m = campo.match(m_t.mid(m_i));
            if (m.hasMatch()) {
                m_tok.tipo = Token::Campo;
                m_tok.alias = m.captured(1).trimmed();
                m_tok.texto = m.captured(2);
                m_i += int(m.capturedLength());
                return;
            }
        }
        // Names may contain #, as in Page#. A name followed by ."text" is a field without
        // brackets. A name followed by .Ident parts is joined into one dotted name, such as
        // frxDBDataset.Eof.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = m_i;
            while (j < n && (m_t[j].isLetterOrNumber() || m_t[j] == QLatin1Char('_') || m_t[j] == QLatin1Char('#')))
                ++j;
            QString nombre = m_t.mid(m_i, j - m_i);
            // conjunto."campo" sin <>
            int k = j;
            while (k < n && m_t[k].isSpace())
                ++k;
            if (k + 1 < n && m_t[k] == QLatin1Char('.') ) {
                int q = k + 1;
                while (q < n && m_t[q].isSpace())
                    ++q;
                if (q < n && m_t[q] == QLatin1Char('"')) {
                    const int fin = int(m_t.indexOf(QLatin1Char('"'), q + 1));
                    if (fin > q) {
                        m_tok.tipo = Token::Campo;
                        m_tok.alias = nombre;
                        m_tok.texto = m_t.mid(q + 1, fin - q - 1);
                        m_i = fin + 1;
                        return;
                    }
                }
                // Objeto.Propiedad(.Sub...)
                while (k < n && m_t[k] == QLatin1Char('.')) {
                    int q2 = k + 1;
                    while (q2 < n && (m_t[q2].isLetterOrNumber() || m_t[q2] == QLatin1Char('_')))
                        ++q2;
                    if (q2 == k + 1)
                        break;
                    nombre += m_t.mid(k, q2 - k);
                    k = q2;
                }
                j = k;
            }
            m_tok.tipo = Token::Nombre;
            m_tok.texto = nombre;
            m_i = j;
            return;
        }
        // Two-character operators are checked before the single ones, so <> is not read as <
        // followed by >.
        static const char *dobles[] = {"<>", "<=", ">="};
        for (const char *d : dobles)
            if (m_t.mid(m_i, 2) == QLatin1String(d)) {
                m_tok.tipo = Token::Simbolo;
                m_tok.texto = QLatin1String(d);
                m_i += 2;
                return;
            }
        if (QStringLiteral("+-*/=<>(),").contains(c)) {
            m_tok.tipo = Token::Simbolo;
            m_tok.texto = c;
            ++m_i;
            return;
        }
        falla(QStringLiteral("carácter \"%1\" no esperado").arg(c));
        m_i = n;
    }

    // Symbols match exactly and names match case-insensitively, so AND, Div and mod all work as
    // keywords.
    bool es(const char *s) const
    {
        return (m_tok.tipo == Token::Simbolo && m_tok.texto == QLatin1String(s)) ||
               (m_tok.tipo == Token::Nombre && m_tok.texto.compare(QLatin1String(s), Qt::CaseInsensitive) == 0);
    }

    // Cada nivel cuenta para la anidación; así una expresión hostil no agota la pila
    struct Nivel
    {
        // Every return path out of a level function lowers m_nivel again when this guard is
        // destroyed.
        explicit Nivel(Analizador &a) : a(a) { ++a.m_nivel; }
        ~Nivel() { --a.m_nivel; }
        Analizador &a;
    };
    // Fails once the open levels exceed four times Expresion::MaximaAnidacion. Only expr, no and
    // unario open levels, so each parenthesised group adds three.
    bool hondo()
    {
        if (m_nivel > Expresion::MaximaAnidacion * 4) {
            falla(QStringLiteral("más de %1 niveles anidados").arg(Expresion::MaximaAnidacion));
            return true;
        }
        return false;
    }

    // Lowest precedence, left-associative: a or b or c builds ((a or b) or c).
    Nodo expr()
    {
        Nivel nv(*this);
        if (hondo())
            return nullptr;
        Nodo a = yy();
        while (a && es("or")) {
            avanza();
            Nodo b = yy();
            if (!b)
                return nullptr;
            a = std::make_unique<Binario>(QStringLiteral("or"), std::move(a), std::move(b));
        }
        return a;
    }
    // and binds tighter than or, so a or b and c means a or (b and c).
    Nodo yy()
    {
        Nodo a = no();
        while (a && es("and")) {
            avanza();
            Nodo b = no();
            if (!b)
                return nullptr;
            a = std::make_unique<Binario>(QStringLiteral("and"), std::move(a), std::move(b));
        }
        return a;
    }
    // not applies to a whole comparison: not a = b means not (a = b).
    Nodo no()
    {
        Nivel nv(*this);
        if (hondo())
            return nullptr;
        if (es("not")) {
            avanza();
            Nodo a = no();
            return a ? std::make_unique<Unario>(QStringLiteral("not"), std::move(a)) : nullptr;
        }
        return comparacion();
    }
    Nodo comparacion()
    {
        Nodo a = suma();
        for (const char *op : {"=", "<>", "<=", ">=", "<", ">"})
            if (a && es(op)) {
                avanza();
                Nodo b = suma();
                if (!b)
                    return nullptr;
                return std::make_unique<Binario>(QLatin1String(op), std::move(a), std::move(b));
            }
        return a;
    }
    // Folds left: 10 - 3 - 2 is (10 - 3) - 2, which is 5.
    Nodo suma()
    {
        Nodo a = producto();
        while (a && (es("+") || es("-"))) {
            const QString op = m_tok.texto;
            avanza();
            Nodo b = producto();
            if (!b)
                return nullptr;
            a = std::make_unique<Binario>(op, std::move(a), std::move(b));
        }
        return a;
    }
    Nodo producto()
    {
        Nodo a = unario();
        while (a && (es("*") || es("/") || es("div") || es("mod"))) {
            // Lowercased so that Div and MOD reach Binario as div and mod.
            const QString op = m_tok.texto.toLower();
            avanza();
            Nodo b = unario();
            if (!b)
                return nullptr;
            a = std::make_unique<Binario>(op, std::move(a), std::move(b));
        }
        return a;
    }
    // Signs nest, so --5 is 5; a leading + is dropped without adding a node.
    Nodo unario()
    {
        Nivel nv(*this);
        if (hondo())
            return nullptr;
        if (es("-") || es("+")) {
            const bool menos = es("-");
            avanza();
            Nodo a = unario();
            if (!a)
                return nullptr;
            return menos ? std::make_unique<Unario>(QStringLiteral("-"), std::move(a)) : std::move(a);
        }
        return primario();
    }
    // Each primary counts toward MaximoNodos, which caps an expression at 2000 terms however they
    // are nested.
    Nodo primario()
    {
        // Una cadena muy larga de operaciones haría muy honda la evaluación
        if (++m_nodos > MaximoNodos) {
            falla(QStringLiteral("expresión de más de %1 términos").arg(MaximoNodos));
            return nullptr;
        }
        const Token t = m_tok;
        switch (t.tipo) {
        case Token::Fin:
            falla(QStringLiteral("la expresión termina antes de tiempo"));
            return nullptr;
        case Token::Numero:
        case Token::Cadena:
            avanza();
            return std::make_unique<Constante>(t.valor);
        case Token::Campo: {
            avanza();
            const FuenteDatos *d = nullptr;
            int i = -1;
            // Fields are bound now. A missing resolver, set or column fails the whole compile
            // instead of evaluating to null later.
            if (!m_r || !m_r(t.alias, t.texto, d, i) || !d || i < 0) {
                falla(QStringLiteral("el campo %1.\"%2\" no existe").arg(t.alias, t.texto));
                return nullptr;
            }
            return std::make_unique<Campo>(d, i);
        }
        case Token::Simbolo:
            // Parentheses restart at expr, so any precedence is allowed inside them.
            if (t.texto == QLatin1String("(")) {
                avanza();
                Nodo a = expr();
                if (!a)
                    return nullptr;
                if (!es(")")) {
                    falla(QStringLiteral("falta \")\""));
                    return nullptr;
                }
                avanza();
                return a;
            }
            falla(QStringLiteral("\"%1\" no esperado").arg(t.texto));
            return nullptr;
        case Token::Nombre: {
            avanza();
            const QString nombre = t.texto.toLower();
            // A name followed by ( is a call. Arguments are full expressions separated by commas,
            // an empty list is allowed, and the name and argument count must pass conocida.
            if (es("(")) {
                avanza();
                std::vector<Nodo> args;
                if (!es(")")) {
                    for (;;) {
                        Nodo a = expr();
                        if (!a)
                            return nullptr;
                        args.push_back(std::move(a));
                        if (es(",")) {
                            avanza();
                            continue;
                        }
                        break;
                    }
                }
                if (!es(")")) {
                    falla(QStringLiteral("falta \")\" en %1").arg(t.texto));
                    return nullptr;
                }
                avanza();
                if (!Llamada::conocida(nombre, int(args.size()))) {
                    falla(QStringLiteral("función desconocida %1 con %2 argumentos").arg(t.texto).arg(args.size()));
                    return nullptr;
                }
                return std::make_unique<Llamada>(nombre, std::move(args));
            }
            // Without parentheses, known zero-argument functions become calls; any other name
            // becomes a Variable looked up at evaluation time.
            if (Llamada::conocida(nombre, 0))
                return std::make_unique<Llamada>(nombre, std::vector<Nodo>{});
            return std::make_unique<Variable>(nombre);
        }
        }
        return nullptr;
    }

    const QString &m_t;
    const Expresion::Resolutor &m_r;
    int m_i = 0;
    int m_nivel = 0;
    int m_nodos = 0;
    static constexpr int MaximoNodos = 2000;
    Token m_tok;
    QString m_error;
};

} // namespace

Expresion::~Expresion() = default;

// Returns null on failure and, when error is given, writes the parser's first message or a
// fallback message when none was recorded.
std::shared_ptr<Expresion> Expresion::compila(const QString &texto, const Resolutor &resolutor, QString *error)
{
    Analizador a(texto, resolutor);
    Nodo raiz = a.todo();
    if (!raiz) {
        if (error)
            *error = a.error().isEmpty() ? QStringLiteral("expresión vacía") : a.error();
        return nullptr;
    }
    std::shared_ptr<Expresion> e(new Expresion);
    e->m_raiz = std::move(raiz);
    return e;
}

// An Expresion without a root evaluates to null.
QVariant Expresion::evalua(const EntornoExpresion &e) const
{
    return m_raiz ? m_raiz->evalua(e) : QVariant();
}
