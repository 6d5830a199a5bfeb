/*
 * Runs a small subset of Pascal-style report scripts. Piezas turns the text into tokens, skipping
 * the three comment forms, and Lector parses each procedure or function body into a tree of
 * Sentencia nodes: blocks, if/else, assignments, LoadFromFile and dataset Next. Expressions are
 * compiled through the Evaluador while parsing. carga must run before the other methods; a handler
 * that uses an unsupported construct is skipped with a warning. ejecuta walks a tree, storing
 * assigned values in the caller's estado hash and advancing the row on Next. antes, despues and
 * recorreBanda run the handlers attached to the events of a band and its views, and mueveDatos
 * says whether any of them moves the data.
 */
#include "report/Guion.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

// desde and hasta delimit the token's source range, so the original text can be cut back out for
// compiling expressions and for messages.
struct Pieza
{
    enum Tipo { Fin, Nombre, Texto, Numero, Simbolo, Campo } tipo = Fin;
    QString texto; // en minúsculas para nombres
    int desde = 0, hasta = 0;
};

// Piezas del guion sin comentarios ({...}, (*...*), //...)
QList<Pieza> Piezas(const QString &t)
{
    QList<Pieza> r;
    const int n = int(t.size());
    int i = 0;
    // Matches a field reference such as <frxDBDataset1."Nombre">, looking at most 200 characters
    // ahead.
    static const QRegularExpression campo(QStringLiteral("^<\\s*[A-Za-z_][\\w ]*?\\s*\\.\\s*\"[^\"]*\"\\s*>"));
    while (i < n) {
        const QChar c = t[i];
        if (c.isSpace()) { ++i; continue; }
        // A comment that is never closed swallows the rest of the script.
        if (c == QLatin1Char('{')) {
            const int f = int(t.indexOf(QLatin1Char('}'), i));
            i = f < 0 ? n : f + 1;
            continue;
        }
        if (t.mid(i, 2) == QLatin1String("(*")) {
            const int f = int(t.indexOf(QLatin1String("*)"), i + 2));
            i = f < 0 ? n : f + 2;
            continue;
        }
        if (t.mid(i, 2) == QLatin1String("//")) {
            const int f = int(t.indexOf(QLatin1Char('\n'), i));
            i = f < 0 ? n : f + 1;
            continue;
        }
        Pieza p;
        p.desde = i;
        // A dot joins a name only when a letter or underscore follows, so Memo1.Memo.Text is one
        // token while "a.1" gives the name "a".
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && (t[j].isLetterOrNumber() || t[j] == QLatin1Char('_') ||
                             (t[j] == QLatin1Char('.') && j + 1 < n && (t[j + 1].isLetter() || t[j + 1] == QLatin1Char('_')))))
                ++j;
            p.tipo = Pieza::Nombre;
            p.texto = t.mid(i, j - i).toLower();
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            int j = i;
            while (j < n && (t[j] == QLatin1Char('\'') || t[j] == QLatin1Char('#'))) {
                if (t[j] == QLatin1Char('#')) {
                    ++j;
                    while (j < n && t[j].isDigit())
                        ++j;
                } else {
                    ++j;
                    while (j < n) {
                        if (t[j] == QLatin1Char('\'')) {
                            if (j + 1 < n && t[j + 1] == QLatin1Char('\'')) { j += 2; continue; }
                            break;
                        }
                        ++j;
                    }
                    // Steps over the closing quote; for an unclosed string j passes n and is
                    // clamped below.
                    ++j;
                }
            }
            p.tipo = Pieza::Texto;
            i = std::min(j, n);
        } else if (c.isDigit()) {
            int j = i;
            // Digits and dots only, so "1.5" is one token and there is no exponent form.
            while (j < n && (t[j].isDigit() || t[j] == QLatin1Char('.')))
                ++j;
            p.tipo = Pieza::Numero;
            i = j;
        } else if (c == QLatin1Char('<') && campo.match(t.mid(i, 200)).hasMatch()) {
            p.tipo = Pieza::Campo;
            i += int(campo.match(t.mid(i, 200)).capturedLength());
        } else {
            // Two-character operators are tried first, so ":=" is not split into ":" and "=".
            for (const char *d : {":=", "<>", "<=", ">="})
                if (t.mid(i, 2) == QLatin1String(d)) {
                    p.tipo = Pieza::Simbolo;
                    p.texto = QLatin1String(d);
                    i += 2;
                    break;
                }
            if (p.tipo == Pieza::Fin) {
                p.tipo = Pieza::Simbolo;
                p.texto = c;
                ++i;
            }
        }
        p.hasta = i;
        r.append(p);
    }
    return r;
}

QString Normaliza(QString destino)
{
    // Memo1.Memo.Text y Memo1.Lines.Text son el texto del objeto
    destino.replace(QLatin1String(".memo.text"), QLatin1String(".text"));
    // Destinations arrive lowercased from Piezas: "memo1.memo.text" and "memo1.lines" both become
    // "memo1.text".
    destino.replace(QLatin1String(".lines.text"), QLatin1String(".text"));
    if (destino.endsWith(QLatin1String(".memo")) || destino.endsWith(QLatin1String(".lines")))
        destino = destino.left(destino.lastIndexOf(QLatin1Char('.'))) + QLatin1String(".text");
    return destino;
}

// Thrown for any construct the parser cannot handle; carga catches it for each handler on its own.
struct NoSoportado : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

} // namespace

struct Guion::Sentencia
{
    enum Tipo { Bloque, Si, Asigna, Siguiente } tipo = Bloque; // LoadFromFile es una asignación a "objeto.archivo"
    std::vector<std::shared_ptr<Sentencia>> hijos; // Bloque
    std::shared_ptr<Expresion> expresion;           // Si: condición; Asigna: valor
    std::shared_ptr<Sentencia> entonces, sino;
    QString destino;                                // Asigna
};

namespace {

class Lector
{
public:
    Lector(const QString &t, const QList<Pieza> &p, Evaluador &ev) : m_t(t), m_p(p), m_ev(ev) {}

    const Pieza &pieza() const
    {
        static const Pieza fin;
        // Past the last token a static Fin token is returned, so lookahead never indexes out of
        // range.
        return m_i < m_p.size() ? m_p[m_i] : fin;
    }
    bool es(const char *s) const
    {
        const Pieza &p = pieza();
        // Only names and symbols are compared; texto holds lowercase names, so callers pass
        // keywords in lowercase.
        return (p.tipo == Pieza::Nombre || p.tipo == Pieza::Simbolo) && p.texto == QLatin1String(s);
    }
    void espera(const char *s)
    {
        if (!es(s))
            throw NoSoportado(QStringLiteral("se esperaba \"%1\" y hay \"%2\"").arg(QLatin1String(s), textoDe(pieza())).toStdString());
        ++m_i;
    }
    QString textoDe(const Pieza &p) const { return p.tipo == Pieza::Fin ? QStringLiteral("el final") : m_t.mid(p.desde, p.hasta - p.desde); }

    // Expresión hasta una de las palabras de cierre (fuera de paréntesis)
    std::shared_ptr<Expresion> expresionHasta(std::initializer_list<const char *> cierres)
    {
        // Closing words count only at parenthesis depth 0, then the source slice from the first to
        // the last token is compiled. In "if (a = 1) and b then" the slice is "(a = 1) and b". In
        // LoadFromFile(f('x')) the inner ")" does not stop the scan.
        const int inicio = m_i;
        int nivel = 0;
        while (m_i < m_p.size()) {
            if (nivel == 0) {
                bool cierra = false;
                for (const char *c : cierres)
                    cierra = cierra || es(c);
                if (cierra)
                    break;
            }
            if (es("("))
                ++nivel;
            else if (es(")"))
                --nivel;
            ++m_i;
        }
        if (m_i == inicio)
            throw NoSoportado("expresión vacía");
        const QString texto = m_t.mid(m_p[inicio].desde, m_p[m_i - 1].hasta - m_p[inicio].desde);
        QString error;
        auto e = m_ev.compila(texto, &error);
        if (!e)
            throw NoSoportado(QStringLiteral("%1 (%2)").arg(texto.simplified(), error).toStdString());
        return e;
    }

    std::shared_ptr<Guion::Sentencia> sentencia(int nivel = 0)
    {
        // Nesting is capped so deep input cannot exhaust the stack during recursive parsing.
        if (nivel > 64)
            throw NoSoportado("demasiados niveles anidados");
        auto s = std::make_shared<Guion::Sentencia>();
        if (es("begin")) {
            ++m_i;
            s->tipo = Guion::Sentencia::Bloque;
            // Empty statements (";;") are skipped, and each statement must be followed by ";" or
            // "end".
            while (!es("end")) {
                if (pieza().tipo == Pieza::Fin)
                    throw NoSoportado("falta \"end\"");
                if (es(";")) {
                    ++m_i;
                    continue;
                }
                s->hijos.push_back(sentencia(nivel + 1));
                if (!es(";") && !es("end"))
                    throw NoSoportado(QStringLiteral("\"%1\" no esperado").arg(textoDe(pieza())).toStdString());
            }
            ++m_i;
            return s;
        }
        if (es("if")) {
            ++m_i;
            s->tipo = Guion::Sentencia::Si;
            s->expresion = expresionHasta({"then"});
            espera("then");
            // "then;" or "then else" gives an empty Bloque that executes nothing.
            s->entonces = es(";") || es("else") ? std::make_shared<Guion::Sentencia>() : sentencia(nivel + 1);
            if (es("else")) {
                ++m_i;
                s->sino = es(";") || es("end") ? std::make_shared<Guion::Sentencia>() : sentencia(nivel + 1);
            }
            return s;
        }
        // The expression also ends at "else", so "if c then x := 1 else x := 2" stops the value
        // before the else.
        if (pieza().tipo == Pieza::Nombre && m_i + 1 < m_p.size() && m_p[m_i + 1].texto == QLatin1String(":=")) {
            s->tipo = Guion::Sentencia::Asigna;
            s->destino = Normaliza(pieza().texto);
            m_i += 2;
            s->expresion = expresionHasta({";", "end", "else"});
            return s;
        }
        // Imagen1.Picture.LoadFromFile('ruta'): la imagen de un archivo
        if (pieza().tipo == Pieza::Nombre && pieza().texto.endsWith(QLatin1String(".loadfromfile")) && m_i + 1 < m_p.size() &&
            m_p[m_i + 1].texto == QLatin1String("(")) {
            // The object is the text before the first dot: "imagen1.picture.loadfromfile" stores
            // to "imagen1.archivo".
            QString objeto = pieza().texto;
            objeto = objeto.left(objeto.indexOf(QLatin1Char('.')));
            m_i += 2;
            s->tipo = Guion::Sentencia::Asigna;
            s->destino = objeto + QLatin1String(".archivo");
            s->expresion = expresionHasta({")"});
            espera(")");
            return s;
        }
        // frxDBDataset1.Next (o MasterData1.DataSet.Next): el registro siguiente del conjunto
        if (pieza().tipo == Pieza::Nombre && pieza().texto.endsWith(QLatin1String(".next"))) {
            ++m_i;
            if (es("(")) {
                ++m_i;
                espera(")");
            }
            s->tipo = Guion::Sentencia::Siguiente;
            return s;
        }
        throw NoSoportado(QStringLiteral("\"%1\"").arg(textoDe(pieza())).toStdString());
    }

    // Salta hasta el "end;" que cierra el cuerpo actual
    void saltaCuerpo(int desde)
    {
        // After a failed parse, the cursor restarts at the body. It counts begin/case/try/record
        // against end and stops after the end that returns the depth to zero, also consuming a
        // following ";", so carga resumes after the skipped body.
        m_i = desde;
        int nivel = 0;
        while (m_i < m_p.size()) {
            if (es("begin") || es("case") || es("try") || es("record"))
                ++nivel;
            else if (es("end") && --nivel <= 0) {
                ++m_i;
                if (es(";"))
                    ++m_i;
                return;
            }
            ++m_i;
        }
    }

    // Public because carga moves this cursor itself while looking for procedure headers.
    int m_i = 0;

private:
    const QString &m_t;
    const QList<Pieza> &m_p;
    Evaluador &m_ev;
};

void Ejecuta(const Guion::Sentencia &s, EntornoExpresion &en, int tope, QHash<QString, QVariant> &estado, int &pasos)
{
    if (++pasos > 100000)
        return; // sin ciclos, pero un guion enorme no detiene la impresión
    switch (s.tipo) {
    case Guion::Sentencia::Bloque:
        for (const auto &h : s.hijos)
            Ejecuta(*h, en, tope, estado, pasos);
        break;
    case Guion::Sentencia::Si:
        if (LogicoDe(s.expresion->evalua(en))) {
            if (s.entonces)
                Ejecuta(*s.entonces, en, tope, estado, pasos);
        } else if (s.sino) {
            Ejecuta(*s.sino, en, tope, estado, pasos);
        }
        break;
    case Guion::Sentencia::Asigna:
        // The value overwrites any earlier one under that name; en.variables points at this same
        // hash, so later expressions read it.
        estado.insert(s.destino, s.expresion->evalua(en));
        break;
    case Guion::Sentencia::Siguiente:
        // Pasado el último registro queda en Eof: los campos salen vacíos, no se repite el último
        if (en.fila >= 0 && en.fila < tope)
            ++en.fila;
        break;
    }
}

bool TieneSiguiente(const Guion::Sentencia &s, int nivel = 0)
{
    if (s.tipo == Guion::Sentencia::Siguiente)
        return true;
    // Beyond this depth the search answers false rather than recursing further.
    if (nivel > 100)
        return false;
    for (const auto &h : s.hijos)
        if (TieneSiguiente(*h, nivel + 1))
            return true;
    return (s.entonces && TieneSiguiente(*s.entonces, nivel + 1)) || (s.sino && TieneSiguiente(*s.sino, nivel + 1));
}

QString Manejador(const AtributosExtra &eventos, QLatin1String evento)
{
    // The first event whose name matches case-insensitively wins; no match gives an empty name.
    for (const auto &e : eventos)
        if (e.first.compare(evento, Qt::CaseInsensitive) == 0)
            return e.second;
    return {};
}

} // namespace

Guion::Guion() = default;
Guion::~Guion() = default;

void Guion::carga(const QString &texto, Evaluador &ev, QStringList *avisos)
{
    // Both sets are cleared, so a second load replaces the first one's handlers.
    m_manejadores.clear();
    m_conSiguiente.clear();
    const QList<Pieza> piezas = Piezas(texto);
    Lector l(texto, piezas, ev);
    while (l.m_i < piezas.size()) {
        // Only procedure and function headers start a handler; all other tokens between them are
        // passed over.
        if (!(l.es("procedure") || l.es("function"))) {
            ++l.m_i;
            continue;
        }
        ++l.m_i;
        // The lowercased name is the lookup key, and the original spelling is kept for warnings.
        const QString nombre = l.pieza().texto;
        const QString original = l.textoDe(l.pieza());
        // Encabezado hasta ";" fuera de paréntesis
        int nivel = 0;
        // The header, including any parameter list, ends at the first ";" outside parentheses.
        while (l.m_i < piezas.size() && !(nivel == 0 && l.es(";"))) {
            if (l.es("(")) ++nivel;
            if (l.es(")")) --nivel;
            ++l.m_i;
        }
        ++l.m_i;
        // A var section is skipped up to begin, so its declarations are ignored.
        if (l.es("var"))
            while (l.m_i < piezas.size() && !l.es("begin"))
                ++l.m_i;
        const int cuerpo = l.m_i;
        try {
            if (!l.es("begin"))
                throw NoSoportado("falta \"begin\"");
            auto s = l.sentencia();
            if (l.es(";"))
                ++l.m_i;
            // A later handler with the same name replaces an earlier one.
            m_manejadores.insert(nombre, s);
            if (TieneSiguiente(*s))
                m_conSiguiente.insert(nombre);
        } catch (const NoSoportado &e) {
            if (avisos)
                avisos->append(QStringLiteral("El manejador %1 del guion usa %2, que no se ejecuta; se omite.")
                                   .arg(original, QString::fromStdString(e.what())));
            l.saltaCuerpo(cuerpo);
        }
    }
}

bool Guion::tiene(const QString &manejador) const
{
    // Same lowercase, trimmed key form that carga stores.
    return m_manejadores.contains(manejador.trimmed().toLower());
}

void Guion::ejecuta(const QString &manejador, const Evaluador &ev, ContextoEvaluacion &c,
                    QHash<QString, QVariant> &estado) const
{
    auto it = m_manejadores.find(manejador.trimmed().toLower());
    if (it == m_manejadores.end())
        return;
    // Color names are added once per state hash (checked via "clred") so scripts can compare and
    // assign them as plain values.
    if (!estado.contains(QStringLiteral("clred"))) {
        // Colores de Delphi (TColor: 0x00BBGGRR)
        static const QList<QPair<const char *, qint64>> colores = {
            {"clblack", 0},        {"clmaroon", 0x000080}, {"clgreen", 0x008000}, {"clolive", 0x008080},
            {"clnavy", 0x800000},  {"clpurple", 0x800080}, {"clteal", 0x808000},  {"clgray", 0x808080},
            {"clsilver", 0xC0C0C0}, {"clred", 0x0000FF},   {"cllime", 0x00FF00},  {"clyellow", 0x00FFFF},
            {"clblue", 0xFF0000},  {"clfuchsia", 0xFF00FF}, {"claqua", 0xFFFF00}, {"clwhite", 0xFFFFFF},
            {"clnone", 0x1FFFFFFF}};
        for (const auto &x : colores)
            estado.insert(QLatin1String(x.first), x.second);
    }
    // The context is copied into the environment, and only the row is copied back afterwards, so
    // Next moves the caller's row.
    EntornoExpresion en;
    en.fila = c.fila;
    en.pagina = c.pagina;
    en.totalPaginas = c.totalPaginas;
    en.linea = c.linea;
    en.filasDatos = c.filasDatos;
    en.ahora = c.ahora;
    en.variables = &estado;
    int pasos = 0;
    // The expressions were compiled during carga, so the evaluator is not needed to run them.
    Q_UNUSED(ev);
    Ejecuta(**it, en, c.topeFila, estado, pasos);
    c.fila = en.fila;
}

void Guion::antes(const AtributosExtra &eventos, const Evaluador &ev, ContextoEvaluacion &c,
                  QHash<QString, QVariant> &estado) const
{
    // OnBeforePrint runs before OnAfterData.
    for (const char *evento : {"OnBeforePrint", "OnAfterData"})
        if (const QString h = Manejador(eventos, QLatin1String(evento)); !h.isEmpty())
            ejecuta(h, ev, c, estado);
}

void Guion::despues(const AtributosExtra &eventos, const Evaluador &ev, ContextoEvaluacion &c,
                    QHash<QString, QVariant> &estado) const
{
    if (const QString h = Manejador(eventos, QLatin1String("OnAfterPrint")); !h.isEmpty())
        ejecuta(h, ev, c, estado);
}

bool Guion::mueveDatos(const Banda &b) const
{
    // Fast path: no loaded handler contains Next.
    if (m_conSiguiente.isEmpty())
        return false;
    auto con = [this](const AtributosExtra &eventos) {
        for (const char *evento : {"OnBeforePrint", "OnAfterData", "OnAfterPrint"})
            if (m_conSiguiente.contains(Manejador(eventos, QLatin1String(evento)).trimmed().toLower()))
                return true;
        return false;
    };
    if (con(b.extras))
        return true;
    // Views of unknown type are skipped, as in recorreBanda, so both agree on which handlers
    // count.
    for (const Vista &v : b.vistas)
        if (v.tipo != TipoVista::Desconocida && con(v.extras))
            return true;
    return false;
}

// The context is taken by value, so the caller's row is unchanged; the return value is the row the
// handlers reached. Order: band before, each known view before and after, band after. A band
// OnBeforePrint with Next starting at row 3 returns 4.
int Guion::recorreBanda(const Banda &b, const Evaluador &ev, ContextoEvaluacion c, QHash<QString, QVariant> &estado) const
{
    antes(b.extras, ev, c, estado);
    for (const Vista &v : b.vistas) {
        if (v.tipo == TipoVista::Desconocida)
            continue;
        antes(v.extras, ev, c, estado);
        despues(v.extras, ev, c, estado);
    }
    despues(b.extras, ev, c, estado);
    return c.fila;
}
