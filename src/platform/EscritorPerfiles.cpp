/*
 * Lists, validates, adds, edits and removes connection profiles in one of two stores. One is an
 * XML file with the profiles under the kRuta path. The other is an INI-format registry export with
 * one section per profile under kConexiones. usaXml picks XML when the XML file exists or the
 * registry file does not. XML edits are text splices: parsea records each element's character
 * offsets, the edit functions build Cambio replacements, and escribe applies them. Everything the
 * edits do not touch, including spacing, comments, a BOM and line ends, is written back unchanged.
 * m_error holds the message of the last failing call.
 */
#include "platform/EscritorPerfiles.h"

#include "platform/ArchivoIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

const QString kConexiones = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones");
const QStringList kRuta = {QStringLiteral("LocalMachine"), QStringLiteral("Software"), QStringLiteral("Microsip"),
                           QStringLiteral("Conexiones")};
const QString kServidor = QStringLiteral("Nombre_del_servidor");
const QString kDirectorio = QStringLiteral("Directorio_de_datos");
const QString kProtocolo = QStringLiteral("Protocolo");
constexpr qint64 kTamanoMaximo = 16 * 1024 * 1024;

// Un elemento del XML con la posición de sus etiquetas en el texto
struct Nodo
{
    QString nombre;
    qsizetype ini = 0;       // '<' de la etiqueta de inicio
    qsizetype finInicio = 0; // después de su '>'
    qsizetype iniFin = 0;    // '<' de la etiqueta de cierre
    qsizetype fin = 0;       // después de su '>'
    bool vacio = false;      // <X/>
    // Indexes into DocumentoXml::nodos, in document order.
    QList<int> hijos;
};

// bom and nl record the file's byte-order mark and line ending, so new text matches them.
struct DocumentoXml
{
    QByteArray bom;
    QString texto;
    QList<Nodo> nodos; // el primero es la raíz
    QString nl = QStringLiteral("\n");

    // Returns the first child whose name matches exactly, case included, or -1.
    int hijo(int padre, const QString &nombre) const
    {
        for (int h : nodos[padre].hijos)
            if (nodos[h].nombre == nombre)
                return h;
        return -1;
    }
};

// Reemplazo de [pos, pos+largo) por 'texto'
struct Cambio
{
    qsizetype pos = 0;
    qsizetype largo = 0;
    QString texto;
};

// Builds nodos from the reader's character offsets. It rejects a declared encoding other than
// UTF-8, parse errors, a document with no elements and any root other than ProgramData. nl becomes
// CRLF if the text contains CRLF anywhere.
bool parsea(DocumentoXml &d, const QString &archivo, QString &error)
{
    QXmlStreamReader r(d.texto);
    QList<int> pila;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        // Offset in d.texto just past the token just read, because the reader was given the
        // QString itself.
        const qsizetype pos = qsizetype(r.characterOffset());
        if (t == QXmlStreamReader::StartDocument) {
            const QString cod = r.documentEncoding().toString();
            if (!cod.isEmpty() && cod.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
                error = QStringLiteral("El archivo %1 usa la codificación %2; sólo se modifica un archivo en UTF-8.")
                            .arg(archivo, cod);
                return false;
            }
        } else if (t == QXmlStreamReader::StartElement) {
            Nodo n;
            n.nombre = r.name().toString();
            n.finInicio = pos;
            // The tag's '<' is the last '<' before its '>', since well-formed XML cannot hold a
            // raw '<' inside a tag.
            n.ini = d.texto.lastIndexOf(QLatin1Char('<'), pos - 1);
            d.nodos.append(n);
            const int i = int(d.nodos.size() - 1);
            if (!pila.isEmpty())
                d.nodos[pila.last()].hijos.append(i);
            pila.append(i);
        } else if (t == QXmlStreamReader::EndElement && !pila.isEmpty()) {
            Nodo &n = d.nodos[pila.takeLast()];
            // For <X/> the reader reports the end at the same offset as the start, which marks the
            // element as empty.
            if (pos == n.finInicio) {
                n.vacio = true;
                n.iniFin = n.fin = pos;
            } else {
                n.fin = pos;
                n.iniFin = d.texto.lastIndexOf(QLatin1Char('<'), pos - 1);
            }
        }
    }
    if (r.hasError() || d.nodos.isEmpty()) {
        error = QStringLiteral("No fue posible leer el archivo %1; no se modificó.\r%2 (línea %3, columna %4)")
                    .arg(QDir::toNativeSeparators(archivo),
                         r.hasError() ? r.errorString() : QStringLiteral("No tiene elementos"))
                    .arg(r.lineNumber())
                    .arg(r.columnNumber());
        return false;
    }
    if (d.nodos[0].nombre != QLatin1String("ProgramData")) {
        error = QStringLiteral("El archivo %1 no es de configuración del ERP (su raíz es <%2>); no se modificó.")
                    .arg(QDir::toNativeSeparators(archivo), d.nodos[0].nombre);
        return false;
    }
    if (d.texto.contains(QLatin1String("\r\n")))
        d.nl = QStringLiteral("\r\n");
    return true;
}

// Lee el archivo; si no existe, empieza uno nuevo
bool carga(const QString &archivo, DocumentoXml &d, QString &error)
{
    // A missing file starts as an empty ProgramData document, so the first save creates it.
    if (!QFileInfo::exists(archivo)) {
        d.texto = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProgramData/>\n");
        return parsea(d, archivo, error);
    }
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("No fue posible abrir el archivo %1:\r%2").arg(QDir::toNativeSeparators(archivo), f.errorString());
        return false;
    }
    if (f.size() > kTamanoMaximo) {
        error = QStringLiteral("El archivo %1 es demasiado grande; no se modificó.").arg(QDir::toNativeSeparators(archivo));
        return false;
    }
    QByteArray bytes = f.readAll();
    // The BOM is removed before decoding and kept in d.bom so that escribe puts it back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        d.bom = bytes.left(3);
        bytes.remove(0, 3);
    }
    // A stateless decoder with hasError rejects invalid UTF-8 instead of saving it back with
    // replacement characters.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    d.texto = dec(bytes);
    if (dec.hasError()) {
        error = QStringLiteral("El archivo %1 no está en UTF-8; no se modificó.").arg(QDir::toNativeSeparators(archivo));
        return false;
    }
    return parsea(d, archivo, error);
}

bool escribe(const QString &archivo, const DocumentoXml &d, QList<Cambio> cambios, QString &error)
{
    // Applying changes from the highest position down keeps the lower offsets valid. With changes
    // at 10 and 50, replacing at 50 first leaves offset 10 in place.
    std::sort(cambios.begin(), cambios.end(), [](const Cambio &a, const Cambio &b) { return a.pos > b.pos; });
    QString texto = d.texto;
    for (const Cambio &c : cambios)
        texto.replace(c.pos, c.largo, c.texto);
    // QSaveFile writes to a temporary file and commits, so a failure leaves the previous file as
    // it was.
    QDir().mkpath(QFileInfo(archivo).absolutePath());
    QSaveFile f(archivo);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(d.bom);
        f.write(texto.toUtf8());
        if (f.commit())
            return true;
    }
    error = QStringLiteral("No fue posible escribir el archivo %1:\r%2").arg(QDir::toNativeSeparators(archivo), f.errorString());
    return false;
}

// Blancos entre el principio del renglón y 'pos'; nada si hay otra cosa antes en el renglón
std::optional<QString> sangria(const QString &t, qsizetype pos)
{
    qsizetype i = pos;
    while (i > 0 && (t[i - 1] == QLatin1Char(' ') || t[i - 1] == QLatin1Char('\t')))
        --i;
    if (i == 0 || t[i - 1] == QLatin1Char('\n'))
        return t.mid(i, pos - i);
    return std::nullopt;
}

// Only '&', '<' and '>' are escaped, which is enough because the values are written as element
// text, never as attributes.
QString escapa(const QString &v)
{
    QString r;
    r.reserve(v.size());
    for (QChar c : v) {
        if (c == QLatin1Char('&'))
            r += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            r += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            r += QLatin1String("&gt;");
        else
            r += c;
    }
    return r;
}

QString campo(const QString &nombre, const QString &valor)
{
    return QLatin1Char('<') + nombre + QLatin1Char('>') + escapa(valor) + QStringLiteral("</") + nombre + QLatin1Char('>');
}

QStringList camposPerfil(const PerfilConexion &p)
{
    return {campo(kServidor, p.servidor), campo(kDirectorio, p.directorio), campo(kProtocolo, QString::number(p.protocolo))};
}

// Renglones de un elemento con sus hijos, sangrados de dos en dos
QStringList envuelve(const QString &nombre, const QStringList &renglones)
{
    QStringList r{QLatin1Char('<') + nombre + QLatin1Char('>')};
    for (const QString &l : renglones)
        r << QStringLiteral("  ") + l;
    r << QStringLiteral("</") + nombre + QLatin1Char('>');
    return r;
}

// Pone los renglones como últimos hijos del elemento, con la sangría que ya usa el archivo
void agregaAlFinal(const DocumentoXml &d, int ie, const QStringList &renglones, const QString &nombreCierre,
                   QList<Cambio> &cambios)
{
    const Nodo &e = d.nodos[ie];
    // The first line gets no indentation, because each caller writes the indentation before it.
    auto une = [&](const QString &sangrado) {
        QString r;
        for (qsizetype i = 0; i < renglones.size(); ++i) {
            if (i > 0)
                r += d.nl + sangrado;
            r += renglones[i];
        }
        return r;
    };
    // Strips the leading spaces from every line and joins them into one, for places with no
    // line-based layout to follow.
    auto compacto = [&] {
        QString r;
        for (const QString &l : renglones) {
            qsizetype i = 0;
            while (i < l.size() && l[i] == QLatin1Char(' '))
                ++i;
            r += l.mid(i);
        }
        return r;
    };
    const std::optional<QString> sangriaE = sangria(d.texto, e.ini);
    if (!e.hijos.isEmpty()) {
        const Nodo &ultimo = d.nodos[e.hijos.last()];
        const std::optional<QString> s = sangria(d.texto, ultimo.ini);
        cambios.append({ultimo.fin, 0, s ? d.nl + *s + une(*s) : compacto()});
    } else if (e.vacio) {
        // The '/' of "/>" is found by searching back from the tag's end; the change replaces the
        // range from it to finInicio.
        const qsizetype barra = d.texto.lastIndexOf(QLatin1Char('/'), e.finInicio - 1);
        const QString cierre = QStringLiteral("</") + nombreCierre + QLatin1Char('>');
        const QString t = sangriaE ? QLatin1Char('>') + d.nl + *sangriaE + QStringLiteral("  ") +
                                         une(*sangriaE + QStringLiteral("  ")) + d.nl + *sangriaE + cierre
                                   : QLatin1Char('>') + compacto() + cierre;
        cambios.append({barra, e.finInicio - barra, t});
    } else {
        const qsizetype largo = e.iniFin - e.finInicio;
        if (sangriaE && d.texto.mid(e.finInicio, largo).trimmed().isEmpty())
            cambios.append({e.finInicio, largo,
                            d.nl + *sangriaE + QStringLiteral("  ") + une(*sangriaE + QStringLiteral("  ")) + d.nl +
                                *sangriaE});
        else
            cambios.append({e.iniFin, 0, compacto()});
    }
}

// Elemento Conexiones, o el más profundo de la ruta que exista (y cuántos pasos llegó)
int conexiones(const DocumentoXml &d, int *pasos)
{
    int e = 0, k = 0;
    for (; k < kRuta.size(); ++k) {
        const int h = d.hijo(e, kRuta[k]);
        if (h < 0)
            break;
        e = h;
    }
    *pasos = k;
    return e;
}

bool nombreXmlValido(const QString &n)
{
    // Starts with a letter or '_', followed by letters, digits, '_', '.' or '-'; no spaces or
    // colons.
    static const QRegularExpression re(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.\\-]*$"));
    return re.match(n).hasMatch();
}

} // namespace

// "C:\Datos" becomes "C:\Datos\" and "/srv/datos" becomes "/srv/datos/". Any protocol other than 1
// becomes 0.
PerfilConexion PerfilNormalizado(PerfilConexion perfil)
{
    perfil.nombre = perfil.nombre.trimmed();
    perfil.servidor = perfil.servidor.trimmed();
    perfil.directorio = perfil.directorio.trimmed();
    if (!perfil.directorio.isEmpty() && !perfil.directorio.endsWith(QLatin1Char('/')) &&
        !perfil.directorio.endsWith(QLatin1Char('\\')))
        perfil.directorio += perfil.directorio.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    perfil.protocolo = perfil.protocolo == 1 ? 1 : 0;
    return perfil;
}

EscritorPerfiles::EscritorPerfiles(QString archivoXml, QString archivoRegistro)
    : m_archivoXml(std::move(archivoXml)), m_archivoRegistro(std::move(archivoRegistro))
{
}

EscritorPerfiles::EscritorPerfiles(const FuentePerfiles &fuente)
    : EscritorPerfiles(fuente.archivoComun(), fuente.archivoRegistro())
{
}

bool EscritorPerfiles::usaXml() const
{
    return QFileInfo::exists(m_archivoXml) || !QFileInfo::exists(m_archivoRegistro);
}

// Clears m_error first, so a caller can tell a read error from an empty list. XML gives the
// children of Conexiones only when the whole path exists. The registry gives the sections under
// the prefix, compared without case, that have exactly one more non-empty level.
QStringList EscritorPerfiles::nombres()
{
    QStringList r;
    m_error.clear();
    if (usaXml()) {
        DocumentoXml d;
        if (!carga(m_archivoXml, d, m_error))
            return {};
        int pasos = 0;
        const int e = conexiones(d, &pasos);
        if (pasos == kRuta.size())
            for (int h : d.nodos[e].hijos)
                r << d.nodos[h].nombre;
        return r;
    }
    const QString prefijo = kConexiones + QLatin1Char('\\');
    for (const QString &s : ArchivoIni(m_archivoRegistro).secciones()) {
        const QString n = s.mid(prefijo.size());
        if (s.startsWith(prefijo, Qt::CaseInsensitive) && !n.isEmpty() && !n.contains(QLatin1Char('\\')))
            r << n;
    }
    return r;
}

// c is set to the field being tested before each check, so on return it names the field at fault.
// It is Ninguno on a read error or success. An empty anterior means a new profile.
QString EscritorPerfiles::valida(const PerfilConexion &perfil, const QString &anterior, CampoPerfil *campo)
{
    CampoPerfil nada;
    CampoPerfil &c = campo ? *campo : nada;
    c = CampoPerfil::Nombre;
    const PerfilConexion p = PerfilNormalizado(perfil);
    if (p.nombre.isEmpty())
        return QStringLiteral("Escriba el nombre de la conexión.");
    if (usaXml() && !nombreXmlValido(p.nombre))
        return QStringLiteral("El nombre \"%1\" no sirve para una conexión: use letras, números, puntos o guiones bajos, "
                              "sin espacios, y empiece con una letra.")
            .arg(p.nombre);
    if (!usaXml() && (p.nombre.contains(QLatin1Char('\\')) || p.nombre.contains(QLatin1Char('[')) ||
                      p.nombre.contains(QLatin1Char(']'))))
        return QStringLiteral("El nombre de la conexión no puede llevar \\, [ ni ].");
    const QStringList existentes = nombres();
    if (!m_error.isEmpty()) {
        c = CampoPerfil::Ninguno;
        return m_error;
    }
    if (!anterior.isEmpty() && !existentes.contains(anterior))
        return QStringLiteral("Ya no existe la conexión \"%1\".").arg(anterior);
    // Names are compared without case, but the profile's own current name is excluded, so "conta"
    // can be renamed to "Conta".
    for (const QString &n : existentes)
        if (n.compare(p.nombre, Qt::CaseInsensitive) == 0 && n != anterior)
            return QStringLiteral("Ya existe una conexión con el nombre \"%1\".").arg(n);
    c = CampoPerfil::Directorio;
    if (p.directorio.isEmpty())
        return QStringLiteral("Escriba la carpeta de datos de la conexión.");
    if (p.protocolo == 1 && p.servidor.isEmpty()) {
        c = CampoPerfil::Servidor;
        return QStringLiteral("Escriba el nombre del servidor: la carpeta compartida se busca en él.");
    }
    // The folder is checked only when no server is given, because a server path refers to that
    // machine.
    if (p.servidor.isEmpty() && !QFileInfo(p.directorio).isDir())
        return QStringLiteral("No existe la carpeta de datos \"%1\" en este equipo.").arg(p.directorio);
    c = CampoPerfil::Ninguno;
    return {};
}

bool EscritorPerfiles::guarda(const PerfilConexion &perfil, const QString &anterior)
{
    // Validation calls nombres, which clears m_error, so the result must be assigned after the
    // call.
    m_error = valida(perfil, anterior);
    if (!m_error.isEmpty())
        return false;
    const PerfilConexion p = PerfilNormalizado(perfil);
    return usaXml() ? guardaXml(p, anterior) : guardaRegistro(p, anterior);
}

bool EscritorPerfiles::guardaXml(const PerfilConexion &p, const QString &anterior)
{
    DocumentoXml d;
    if (!carga(m_archivoXml, d, m_error))
        return false;
    QList<Cambio> cambios;
    int pasos = 0;
    const int e = conexiones(d, &pasos);
    if (anterior.isEmpty()) {
        // Lo que falte de la ruta se crea con el perfil dentro
        QStringList renglones = envuelve(p.nombre, camposPerfil(p));
        for (qsizetype k = kRuta.size() - 1; k >= pasos; --k)
            renglones = envuelve(kRuta[k], renglones);
        agregaAlFinal(d, e, renglones, d.nodos[e].nombre, cambios);
        return escribe(m_archivoXml, d, cambios, m_error);
    }
    const int ip = pasos == kRuta.size() ? d.hijo(e, anterior) : -1;
    if (ip < 0) {
        m_error = QStringLiteral("Ya no existe la conexión \"%1\".").arg(anterior);
        return false;
    }
    // Sólo se tocan el nombre y el texto de los tres datos; otros hijos quedan como estaban
    const Nodo &n = d.nodos[ip];
    if (p.nombre != anterior) {
        // n.ini + 1 is just after '<' and n.iniFin + 2 just after "</"; the length is
        // anterior.size() because hijo matched that exact name.
        cambios.append({n.ini + 1, anterior.size(), p.nombre});
        if (!n.vacio)
            cambios.append({n.iniFin + 2, anterior.size(), p.nombre});
    }
    const QList<std::pair<QString, QString>> datos = {
        {kServidor, p.servidor}, {kDirectorio, p.directorio}, {kProtocolo, QString::number(p.protocolo)}};
    QStringList faltan;
    for (const auto &[nombre, valor] : datos) {
        const int ic = d.hijo(ip, nombre);
        if (ic < 0) {
            faltan << campo(nombre, valor);
            continue;
        }
        const Nodo &c = d.nodos[ic];
        // An empty child is replaced as a whole element; otherwise only the text between its tags
        // is replaced.
        if (c.vacio)
            cambios.append({c.ini, c.fin - c.ini, campo(nombre, valor)});
        else
            cambios.append({c.finInicio, c.iniFin - c.finInicio, escapa(valor)});
    }
    if (!faltan.isEmpty())
        agregaAlFinal(d, ip, faltan, p.nombre, cambios);
    return escribe(m_archivoXml, d, cambios, m_error);
}

bool EscritorPerfiles::guardaRegistro(const PerfilConexion &p, const QString &anterior)
{
    ArchivoIni ini(m_archivoRegistro);
    const QString seccion = kConexiones + QLatin1Char('\\') + p.nombre;
    bool bien = true;
    // Con otro nombre la sección vieja se quita antes: nombre y sección no distinguen mayúsculas
    if (!anterior.isEmpty() && anterior != p.nombre)
        bien = ini.borraSeccion(kConexiones + QLatin1Char('\\') + anterior);
    // The && chain stops at the first failed write, and the writes already done stay in the file.
    bien = bien && ini.escribeEntero(seccion, QStringLiteral("Protocolo"), p.protocolo) &&
           ini.escribeTexto(seccion, QStringLiteral("Nombre del servidor"), p.servidor) &&
           ini.escribeTexto(seccion, QStringLiteral("Directorio de datos"), p.directorio);
    if (!bien)
        m_error = QStringLiteral("No fue posible escribir el archivo %1.").arg(QDir::toNativeSeparators(m_archivoRegistro));
    return bien;
}

bool EscritorPerfiles::borra(const QString &nombre)
{
    m_error.clear();
    if (usaXml())
        return borraXml(nombre);
    // Existence is checked with an exact, case-sensitive match against the listed names.
    if (!nombres().contains(nombre)) {
        m_error = QStringLiteral("Ya no existe la conexión \"%1\".").arg(nombre);
        return false;
    }
    if (!ArchivoIni(m_archivoRegistro).borraSeccion(kConexiones + QLatin1Char('\\') + nombre)) {
        m_error = QStringLiteral("No fue posible escribir el archivo %1.").arg(QDir::toNativeSeparators(m_archivoRegistro));
        return false;
    }
    return true;
}

bool EscritorPerfiles::borraXml(const QString &nombre)
{
    if (!QFileInfo::exists(m_archivoXml)) {
        m_error = QStringLiteral("Ya no existe la conexión \"%1\".").arg(nombre);
        return false;
    }
    DocumentoXml d;
    if (!carga(m_archivoXml, d, m_error))
        return false;
    int pasos = 0;
    const int e = conexiones(d, &pasos);
    const int ip = pasos == kRuta.size() ? d.hijo(e, nombre) : -1;
    if (ip < 0) {
        m_error = QStringLiteral("Ya no existe la conexión \"%1\".").arg(nombre);
        return false;
    }
    // Se va el elemento con el salto de renglón y la sangría que lo preceden
    const Nodo &n = d.nodos[ip];
    // For "\r\n  <P>...</P>" the removal starts at '\r', so no blank line is left. If other text
    // precedes the element on its line, only the element itself is removed.
    qsizetype desde = n.ini;
    if (sangria(d.texto, n.ini)) {
        desde = n.ini - sangria(d.texto, n.ini)->size();
        if (desde > 0 && d.texto[desde - 1] == QLatin1Char('\n')) {
            --desde;
            if (desde > 0 && d.texto[desde - 1] == QLatin1Char('\r'))
                --desde;
        }
    }
    return escribe(m_archivoXml, d, {{desde, n.fin - desde, QString()}}, m_error);
}
