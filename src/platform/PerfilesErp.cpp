/*
 * Reads the ERP's connection profiles, and the last user and connection used on the bar, from one
 * of two stores. It also writes the last user and connection back. If the common ProgramData.xml
 * exists, profiles come from that XML and the last access comes from a per-user XML file.
 * Otherwise both are read from a registry dump in INI form. lee() resets all state, fills
 * m_perfiles from whichever store applies, and sorts it by name; perfil() and the last-access
 * fields are meaningful only after that call. guardaUltimo() picks the same store by the same
 * test.
 */
#include "platform/PerfilesErp.h"

#include "platform/ArchivoIni.h"
#include "platform/CarpetasEspeciales.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// Section names in the INI file mirror registry key paths. Each profile is a direct subsection of
// this key.
const QString kConexiones = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones");
const QString kBarra = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsip\\Barra Microsip");

// Yields a null element when the parent is null, so lookups can be chained without checking each
// step.
QDomElement hijo(const QDomElement &padre, const QString &nombre)
{
    return padre.isNull() ? QDomElement() : padre.firstChildElement(nombre);
}

// Follows a chain of tag names from the root: the root must match the first name, and each later
// name selects the first child with that tag. Any missing step gives a null element. For example,
// {"A","B"} on <A><B/></A> returns B, while a root named C returns null.
QDomElement ruta(const QDomDocument &doc, const QStringList &nombres)
{
    QDomElement e = doc.documentElement();
    if (e.isNull() || e.tagName() != nombres.value(0))
        return {};
    for (qsizetype i = 1; i < nombres.size() && !e.isNull(); ++i)
        e = hijo(e, nombres[i]);
    return e;
}

// On failure, error holds either the open error or the parser message with file, line and column.
// Callers can show it as is.
bool cargaXml(const QString &archivo, QDomDocument &doc, QString &error)
{
    QFile f(archivo);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    QString msg;
    int linea = 0, columna = 0;
    if (!doc.setContent(&f, &msg, &linea, &columna)) {
        error = QStringLiteral("%1 (%2, línea %3, columna %4)").arg(msg, archivo).arg(linea).arg(columna);
        return false;
    }
    return true;
}

QStringList rutaBarra(const QString &elementoUsuario)
{
    return {QStringLiteral("ProgramData"), QStringLiteral("CurrentUser"), elementoUsuario,
            QStringLiteral("Software"),    QStringLiteral("Microsip"),    QStringLiteral("Barra_Microsip")};
}

// Busca el elemento Barra_Microsip; con crear, completa la ruta que falte
QDomElement barra(QDomDocument &doc, const QString &elementoUsuario, bool crear)
{
    // Without crear, any missing step returns null and the document is untouched. With crear, a
    // missing or wrongly named root discards the whole document and starts a new one with an XML
    // declaration. Missing children along the path are then appended.
    const QStringList nombres = rutaBarra(elementoUsuario);
    QDomElement e = doc.documentElement();
    if (e.isNull() || e.tagName() != nombres[0]) {
        if (!crear)
            return {};
        doc = QDomDocument();
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        e = doc.createElement(nombres[0]);
        doc.appendChild(e);
    }
    for (qsizetype i = 1; i < nombres.size(); ++i) {
        QDomElement h = e.firstChildElement(nombres[i]);
        if (h.isNull()) {
            if (!crear)
                return {};
            h = doc.createElement(nombres[i]);
            e.appendChild(h);
        }
        e = h;
    }
    return e;
}

// Creates the child if absent, then replaces everything inside it with one text node. Repeated
// saves therefore never pile up old values.
void ponTextoHijo(QDomDocument &doc, QDomElement &padre, const QString &nombre, const QString &texto)
{
    QDomElement h = padre.firstChildElement(nombre);
    if (h.isNull()) {
        h = doc.createElement(nombre);
        padre.appendChild(h);
    }
    while (h.hasChildNodes())
        h.removeChild(h.firstChild());
    h.appendChild(doc.createTextNode(texto));
}

} // namespace

// Protocol 1 builds a UNC-style path; any other protocol uses server:dir, or just the directory
// when no server is given. For example, (1,"srv","datos") gives \\srv\datos, (0,"srv","datos")
// gives srv:datos, and (0,"","datos") gives datos.
QString DireccionPerfil(int protocolo, const QString &servidor, const QString &directorio)
{
    if (protocolo == 1)
        return QStringLiteral("\\\\") + servidor + QLatin1Char('\\') + directorio;
    if (!servidor.isEmpty())
        return servidor + QLatin1Char(':') + directorio;
    return directorio;
}

QString PerfilConexion::DB() const { return DireccionPerfil(protocolo, servidor, directorio); }

// Nothing is inserted between db and "System", so db must already end in a separator. The
// separator after System follows db's style: "srv:/datos/" with "x.fdb" gives
// "srv:/datos/System/x.fdb".
QString RutaSistema(const QString &db, const QString &archivo)
{
    const QChar sep = db.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    return db + QStringLiteral("System") + sep + archivo;
}

// As with RutaSistema, db is concatenated directly, so it must end in a separator.
QString RutaEmpresa(const QString &db, const QString &nombreCorto) { return db + nombreCorto + QStringLiteral(".fdb"); }

// Builds the per-user element name used in the XML. The name is cut to 255 characters and the
// lowercase accented vowels áéíóú become '_'. The same rule turns "Conexión" into the Conexi_n tag
// read and written below.
QString ElementoUsuario(const QString &nombreSesion)
{
    QString r = nombreSesion.left(255);
    for (QChar &c : r)
        if (QStringLiteral("áéíóú").contains(c))
            c = QLatin1Char('_');
    return r;
}

FuentePerfiles::FuentePerfiles(QString archivoComun, QString archivoUsuario, QString archivoRegistro,
                               QString nombreSesion)
    : m_archivoComun(std::move(archivoComun))
    , m_archivoUsuario(std::move(archivoUsuario))
    , m_archivoRegistro(std::move(archivoRegistro))
    , m_nombreSesion(std::move(nombreSesion))
{
}

// Common data goes in the shared data folder and the last access in the user's own folder. The
// registry fallback file sits beside the common XML.
FuentePerfiles FuentePerfiles::delSistema()
{
    const QString comun = CarpetaDatosComunes();
    const QString local = CarpetaDatosUsuario();
    return FuentePerfiles(comun + QStringLiteral("/Microsip/ProgramData.xml"),
                          local + QStringLiteral("/Microsip/ProgramData.xml"),
                          comun + QStringLiteral("/Microsip/Registro.ini"), NombreUsuarioSistema());
}

// The existence of the common XML alone decides the store. lee() and guardaUltimo() both use this
// test.
bool FuentePerfiles::usaXml() const { return QFileInfo::exists(m_archivoComun); }

// The pointer refers into m_perfiles. It is invalidated by the next lee(), which clears the list.
// Returns null when no profile has that exact name.
const PerfilConexion *FuentePerfiles::perfil(const QString &nombre) const
{
    for (const PerfilConexion &p : m_perfiles)
        if (p.nombre == nombre)
            return &p;
    return nullptr;
}

// Clears every result first, so a failed read never leaves data from an earlier call.
bool FuentePerfiles::lee()
{
    m_perfiles.clear();
    m_ultimoUsuario.clear();
    m_ultimaConexion.clear();
    m_error.clear();
    m_barraEncontrada = false;
    bool ok = true;
    // Only the XML path can report failure; the registry path has no error exit, so ok stays true
    // there.
    if (usaXml())
        ok = leeXml();
    else
        leeRegistro();
    // Both stores yield profiles in file order, and sorting by name gives one order either way.
    std::sort(m_perfiles.begin(), m_perfiles.end(),
              [](const PerfilConexion &a, const PerfilConexion &b) { return a.nombre < b.nombre; });
    return ok;
}

// Any load error of either file stops reading and leaves its text in m_error. Profiles already
// collected stay in m_perfiles.
bool FuentePerfiles::leeXml()
{
    QDomDocument doc;
    if (!cargaXml(m_archivoComun, doc, m_error))
        return false;
    const QDomElement conexiones =
        ruta(doc, {QStringLiteral("ProgramData"), QStringLiteral("LocalMachine"), QStringLiteral("Software"),
                   QStringLiteral("Microsip"), QStringLiteral("Conexiones")});
    // Each child element of Conexiones is one profile, and its tag name is the profile name.
    for (QDomElement p = conexiones.firstChildElement(); !p.isNull(); p = p.nextSiblingElement()) {
        const QDomElement dir = p.firstChildElement(QStringLiteral("Directorio_de_datos"));
        if (dir.isNull())
            continue; // sin directorio el perfil no cuenta
        PerfilConexion perfil;
        perfil.nombre = p.tagName();
        perfil.directorio = dir.text();
        perfil.servidor = p.firstChildElement(QStringLiteral("Nombre_del_servidor")).text();
        // Only the exact text "1" selects protocol 1. A missing element, or any other value, falls
        // back to 0.
        perfil.protocolo = p.firstChildElement(QStringLiteral("Protocolo")).text() == QLatin1String("1") ? 1 : 0;
        m_perfiles.append(perfil);
    }

    // Sin archivo del usuario no hay último acceso que leer; se crea al guardarlo
    if (!QFileInfo::exists(m_archivoUsuario))
        return true;
    QDomDocument docUsuario;
    if (!cargaXml(m_archivoUsuario, docUsuario, m_error))
        return false;
    // A missing bar path is not an error. m_barraEncontrada stays false and the last user and
    // connection stay empty.
    const QDomElement b = barra(docUsuario, ElementoUsuario(m_nombreSesion), false);
    if (!b.isNull()) {
        m_barraEncontrada = true;
        m_ultimoUsuario = b.firstChildElement(QStringLiteral("Usuario")).text();
        m_ultimaConexion = b.firstChildElement(QStringLiteral("Conexi_n")).text();
    }
    return true;
}

// Section names are matched case-insensitively, as registry keys are.
void FuentePerfiles::leeRegistro()
{
    // Una sola lectura del archivo, aunque tenga miles de perfiles
    const ContenidoIni ini = ArchivoIni(m_archivoRegistro).leeTodo();
    // The last-access values are read only when the bar section exists. Otherwise they keep the
    // empty values set by lee().
    if (ini.secciones.contains(kBarra, Qt::CaseInsensitive)) {
        m_ultimoUsuario = ini.texto(kBarra, QStringLiteral("Usuario"));
        m_ultimaConexion = ini.texto(kBarra, QString::fromUtf8("Conexión"));
    }
    const QString prefijo = kConexiones + QLatin1Char('\\');
    for (const QString &seccion : ini.secciones) {
        if (!seccion.startsWith(prefijo, Qt::CaseInsensitive))
            continue;
        const QString nombre = seccion.mid(prefijo.size());
        // Names containing a backslash belong to deeper subkeys of a profile, not to profiles. An
        // empty name is the Conexiones key itself.
        if (nombre.isEmpty() || nombre.contains(QLatin1Char('\\')))
            continue;
        PerfilConexion p;
        p.nombre = nombre;
        p.protocolo = ini.entero(seccion, QStringLiteral("Protocolo"), 0);
        p.servidor = ini.texto(seccion, QStringLiteral("Nombre del servidor"));
        p.directorio = ini.texto(seccion, QStringLiteral("Directorio de datos"));
        // Records whether the directory value is present at all, which an empty texto() result
        // alone cannot show.
        p.conDireccion = ini.existe(seccion, QStringLiteral("Directorio de datos"));
        m_perfiles.append(p);
    }
}

// Writes to the same store that lee() reads, as chosen by usaXml().
void FuentePerfiles::guardaUltimo(const QString &usuario, const QString &conexion)
{
    if (!usaXml()) {
        // Como el registro: se escribe solo si la clave ya existe
        ArchivoIni ini(m_archivoRegistro);
        if (ini.secciones().contains(kBarra, Qt::CaseInsensitive)) {
            ini.escribeTexto(kBarra, QStringLiteral("Usuario"), usuario);
            ini.escribeTexto(kBarra, QString::fromUtf8("Conexión"), conexion);
        }
        return;
    }
    QDomDocument doc;
    QString error;
    // When the file does not exist yet, doc stays empty. barra() with crear then builds the whole
    // document from scratch.
    if (QFileInfo::exists(m_archivoUsuario) && !cargaXml(m_archivoUsuario, doc, error))
        return; // un archivo ilegible no se sobrescribe
    QDomElement b = barra(doc, ElementoUsuario(m_nombreSesion), true);
    ponTextoHijo(doc, b, QStringLiteral("Usuario"), usuario);
    ponTextoHijo(doc, b, QStringLiteral("Conexi_n"), conexion);
    // The user's folder may not exist yet on first save.
    QDir().mkpath(QFileInfo(m_archivoUsuario).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit(). A failed
    // write therefore leaves the previous file intact.
    QSaveFile f(m_archivoUsuario);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(doc.toByteArray(2));
        f.commit();
    }
    m_barraEncontrada = true;
}
