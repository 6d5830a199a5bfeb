/*
 * Reads and writes Windows-style INI files in which section and key names match regardless of
 * case. esSeccion and esClave sort each line into a header, a key or something else. Each public
 * method reads the whole file again through lineas. Each write rewrites the whole file through
 * QSaveFile, so a failed write leaves the old contents in place. leeTodo parses the file once into
 * a ContenidoIni, whose lookups then need no more file access.
 */
#include "platform/ArchivoIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// A line is a header when, once trimmed, it starts with '[' and contains a ']'. The name is the
// trimmed text between the brackets, and anything after ']' is ignored: "[ Datos ] x" gives
// "Datos".
bool esSeccion(const QString &l, QString *nombre)
{
    const QString t = l.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype fin = t.indexOf(QLatin1Char(']'));
    if (fin < 0)
        return false;
    if (nombre)
        *nombre = t.mid(1, fin - 1).trimmed();
    return true;
}

// Blank lines, lines starting with ';' or '#', and lines with no '=' or with '=' first are not
// keys. For example, "Clave = 'a b'" gives key "Clave" and value "a b".
bool esClave(const QString &l, QString *clave, QString *valor)
{
    const QString t = l.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    const qsizetype igual = t.indexOf(QLatin1Char('='));
    if (igual <= 0)
        return false;
    if (clave)
        *clave = t.left(igual).trimmed();
    if (valor) {
        QString v = t.mid(igual + 1).trimmed();
        // Como en Windows: se quitan las comillas que rodean al valor
        if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                              || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
            v = v.mid(1, v.size() - 2);
        *valor = v;
    }
    return true;
}

bool igual(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

ArchivoIni::ArchivoIni(QString ruta)
    : m_ruta(std::move(ruta))
{
}

// Returns an empty list when the file cannot be opened or is larger than TamanoMaximo, so readers
// get their defaults. Removing '\r' makes CRLF files split into the same lines as LF files. The
// empty entry left by a final newline is dropped.
QStringList ArchivoIni::lineas() const
{
    QFile f(m_ruta);
    if (!f.open(QIODevice::ReadOnly) || f.size() > TamanoMaximo)
        return {};
    QString texto = QString::fromUtf8(f.readAll());
    texto.remove(QLatin1Char('\r'));
    QStringList r = texto.split(QLatin1Char('\n'));
    if (!r.isEmpty() && r.last().isEmpty())
        r.removeLast();
    return r;
}

// dentro is set again at each header, so a key in a repeated section with the same name is still
// found. The first match in file order wins.
QString ArchivoIni::leeTexto(const QString &seccion, const QString &clave, const QString &omision) const
{
    bool dentro = false;
    QString nombre, k, v;
    for (const QString &l : lineas()) {
        if (esSeccion(l, &nombre)) {
            dentro = igual(nombre, seccion);
            continue;
        }
        if (dentro && esClave(l, &k, &v) && igual(k, clave))
            return v;
    }
    return omision;
}

bool ArchivoIni::existeClave(const QString &seccion, const QString &clave) const
{
    // Used as the default value; getting the marker back means no matching key was found.
    const QString marca = QStringLiteral("\x01");
    return leeTexto(seccion, clave, marca) != marca;
}

namespace {

// Como GetPrivateProfileInt: el número entero del principio
int EnteroInicial(const QString &texto, int omision)
{
    // Keeps an optional sign plus the leading digits. "12abc" gives 12; "abc" or a bare "-" fail
    // toInt and give omision. A run of digits too large for int also gives omision.
    const QString t = texto.trimmed();
    bool ok = false;
    qsizetype n = 0;
    if (n < t.size() && (t[n] == QLatin1Char('-') || t[n] == QLatin1Char('+')))
        ++n;
    while (n < t.size() && t[n].isDigit())
        ++n;
    const int v = t.left(n).toInt(&ok);
    return ok ? v : omision;
}

} // namespace

int ArchivoIni::leeEntero(const QString &seccion, const QString &clave, int omision) const
{
    return EnteroInicial(leeTexto(seccion, clave), omision);
}

bool ArchivoIni::leeBooleano(const QString &seccion, const QString &clave, bool omision) const
{
    // An empty value gives omision. A number counts as true when nonzero, so "2" is true. "true"
    // and "false" match in any case. Any other text gives omision.
    const QString t = leeTexto(seccion, clave).trimmed();
    if (t.isEmpty())
        return omision;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok)
        return v != 0;
    if (igual(t, QStringLiteral("true")))
        return true;
    if (igual(t, QStringLiteral("false")))
        return false;
    return omision;
}

// Works on the first section with that name. It replaces the key's line there, or inserts the key
// after the section's last non-blank line, or appends a new section. inicio is -1 when the section
// was not found, the header index when it was found, and -2 once the key has been replaced.
bool ArchivoIni::escribeTexto(const QString &seccion, const QString &clave, const QString &valor)
{
    QStringList ls = lineas();
    const QString nueva = clave + QLatin1Char('=') + valor;
    qsizetype inicio = -1, finSeccion = -1;
    QString nombre, k;
    for (qsizetype i = 0; i < ls.size(); ++i) {
        if (esSeccion(ls[i], &nombre)) {
            // The next header after the match ends the search, so later sections with the same
            // name are never edited.
            if (inicio >= 0)
                break;
            if (igual(nombre, seccion)) {
                inicio = i;
                finSeccion = i + 1;
            }
            continue;
        }
        if (inicio >= 0) {
            if (esClave(ls[i], &k, nullptr) && igual(k, clave)) {
                ls[i] = nueva;
                inicio = -2; // reemplazada
                break;
            }
            // Tracks the last non-blank line. Writing A.y into "[A]\nx=1\n\n[B]" inserts it after
            // x=1, so the blank line before [B] stays in place.
            if (!ls[i].trimmed().isEmpty())
                finSeccion = i + 1;
        }
    }
    if (inicio >= 0) {
        ls.insert(finSeccion, nueva);
    } else if (inicio == -1) {
        if (!ls.isEmpty() && !ls.last().trimmed().isEmpty())
            ls.append(QString());
        ls.append(QLatin1Char('[') + seccion + QLatin1Char(']'));
        ls.append(nueva);
    }
    // Creates the folder so that the first write to a new path can succeed.
    QDir().mkpath(QFileInfo(m_ruta).absolutePath());
    QSaveFile f(m_ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Lines are rejoined with LF plus a final newline, so a CRLF file is written back with LF line
    // ends.
    f.write(ls.join(QLatin1Char('\n')).toUtf8());
    f.write("\n");
    return f.commit();
}

bool ArchivoIni::escribeEntero(const QString &seccion, const QString &clave, int valor)
{
    return escribeTexto(seccion, clave, QString::number(valor));
}

bool ArchivoIni::escribeBooleano(const QString &seccion, const QString &clave, bool valor)
{
    return escribeTexto(seccion, clave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

// Every section with that name is dropped, because dentro is set again at each header. Lines
// before the first header are kept.
bool ArchivoIni::borraSeccion(const QString &seccion)
{
    QStringList ls = lineas();
    QStringList quedan;
    bool dentro = false, cambio = false;
    QString nombre;
    for (const QString &l : std::as_const(ls)) {
        if (esSeccion(l, &nombre)) {
            // salia records whether the lines just skipped belonged to a removed section. The next
            // section that is kept gets a blank separator line if it would otherwise follow text
            // directly.
            const bool salia = dentro;
            dentro = igual(nombre, seccion);
            if (dentro) {
                cambio = true;
                // El renglón en blanco que la separaba de la anterior se va con ella
                if (!quedan.isEmpty() && quedan.last().trimmed().isEmpty())
                    quedan.removeLast();
                continue;
            }
            // La siguiente sección conserva su renglón de separación
            if (salia && !quedan.isEmpty() && !quedan.last().trimmed().isEmpty())
                quedan.append(QString());
        }
        if (!dentro)
            quedan.append(l);
    }
    // When there was nothing to remove, no write is done and the call counts as success.
    if (!cambio)
        return true;
    QSaveFile f(m_ruta);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // When every line is removed, the file is written empty.
    if (!quedan.isEmpty()) {
        f.write(quedan.join(QLatin1Char('\n')).toUtf8());
        f.write("\n");
    }
    return f.commit();
}

QStringList ArchivoIni::secciones() const
{
    QStringList r;
    QString nombre;
    for (const QString &l : lineas())
        if (esSeccion(l, &nombre))
            r.append(nombre);
    return r;
}

QStringList ArchivoIni::claves(const QString &seccion) const
{
    QStringList r;
    bool dentro = false;
    QString nombre, k;
    for (const QString &l : lineas()) {
        if (esSeccion(l, &nombre)) {
            dentro = igual(nombre, seccion);
            continue;
        }
        if (dentro && esClave(l, &k, nullptr))
            r.append(k);
    }
    return r;
}

// Section and key names are stored in lowercase. Repeated sections merge into one entry, listed
// once in secciones with the spelling seen first. For each key the first value is kept. Keys
// before any header are ignored because actual is still null.
ContenidoIni ArchivoIni::leeTodo() const
{
    ContenidoIni r;
    QString nombre, k, v;
    QHash<QString, QString> *actual = nullptr;
    for (const QString &l : lineas()) {
        if (esSeccion(l, &nombre)) {
            const QString clave = nombre.toLower();
            if (!r.valores.contains(clave))
                r.secciones.append(nombre);
            actual = &r.valores[clave];
            continue;
        }
        if (actual && esClave(l, &k, &v) && !actual->contains(k.toLower()))
            actual->insert(k.toLower(), v);
    }
    return r;
}

// Lowercases both names to match how leeTodo stored them; a missing section or key gives omision.
QString ContenidoIni::texto(const QString &seccion, const QString &clave, const QString &omision) const
{
    const auto s = valores.constFind(seccion.toLower());
    if (s == valores.cend())
        return omision;
    return s->value(clave.toLower(), omision);
}

int ContenidoIni::entero(const QString &seccion, const QString &clave, int omision) const
{
    return EnteroInicial(texto(seccion, clave), omision);
}

bool ContenidoIni::existe(const QString &seccion, const QString &clave) const
{
    const auto s = valores.constFind(seccion.toLower());
    return s != valores.cend() && s->contains(clave.toLower());
}
