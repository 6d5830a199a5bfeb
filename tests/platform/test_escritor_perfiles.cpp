// Alta, cambio y baja de perfiles de conexión en el ProgramData.xml del ERP (editado sobre su
// texto) y en Registro.ini
#include "platform/ArchivoIni.h"
#include "platform/EscritorPerfiles.h"
#include "platform/PerfilesErp.h"
#include "ImprimeQt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes the bytes to the path, creating the parent folders first. The ASSERT only returns from
// this helper, so the calling test keeps running even if the file could not be opened.
void escribe(const QString &ruta, const QByteArray &contenido)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// Returns an empty array when the file is missing, so a comparison against expected bytes also
// fails when no write happened.
QByteArray lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a profile with only the fields these tests set. Protocol defaults to 0, which the tests
// below read back as "server:folder".
PerfilConexion perfil(const QString &nombre, const QString &servidor, const QString &dir, int protocolo = 0)
{
    PerfilConexion p;
    p.nombre = nombre;
    p.servidor = servidor;
    p.directorio = dir;
    p.protocolo = protocolo;
    return p;
}

// Archivo como lo deja el ERP: comentarios, atributos, otros programas, el usuario y un
// perfil con un dato que el programa no conoce
const QByteArray kBonito = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- configuración del ERP -->\n"
                           "<ProgramData version=\"2\">\n"
                           "  <LocalMachine>\n"
                           "    <Software>\n"
                           "      <Otro_programa clave=\"a&amp;b\">  espacios  </Otro_programa>\n"
                           "      <Microsip>\n"
                           "        <Conexiones>\n"
                           "          <Central>\n"
                           "            <Nombre_del_servidor>srv</Nombre_del_servidor>\n"
                           "            <Directorio_de_datos>C:\\Microsip datos\\</Directorio_de_datos>\n"
                           "            <Protocolo>1</Protocolo>\n"
                           "            <Puerto>3050</Puerto>\n"
                           "          </Central>\n"
                           "          <Sucursal><Directorio_de_datos>/srv/erp/</Directorio_de_datos></Sucursal>\n"
                           "        </Conexiones>\n"
                           "        <Versión>2024</Versión>\n"
                           "      </Microsip>\n"
                           "    </Software>\n"
                           "  </LocalMachine>\n"
                           "  <CurrentUser><Jos_/></CurrentUser>\n"
                           "</ProgramData>\n";

// Each test gets its own temporary folder, removed with the fixture, so files written by one test
// never reach another.
class EscritorXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_xml = m_tmp.path() + QStringLiteral("/Microsip/ProgramData.xml");
        m_ini = m_tmp.path() + QStringLiteral("/Microsip/Registro.ini");
        // The data folder is created because validation requires a local data folder to exist when
        // no server is given.
        m_datos = m_tmp.path() + QStringLiteral("/datos/");
        QDir().mkpath(m_datos);
    }
    // Builds a new source on each call over the same paths, so a read after a write sees the file
    // as it now is on disk.
    FuentePerfiles fuente() const { return FuentePerfiles(m_xml, m_tmp.path() + "/usuario.xml", m_ini, "x"); }
    QTemporaryDir m_tmp;
    QString m_xml, m_ini, m_datos;
};

} // namespace

// Alta y baja: el perfil nuevo va al final de Conexiones con la sangría del archivo, lo demás
// queda igual byte por byte; al borrarlo vuelve el archivo original
TEST_F(EscritorXml, AltaYBajaDejanLoDemasIgual)
{
    struct Caso
    {
        const char *nombre;
        QByteArray original;
        QByteArray insertado; // lo que aparece tras 'despues'
        QByteArray despues;
    };
    // Expected insertion for a file with no whitespace between tags. The new profile goes in on
    // one line, with "&" written as "&amp;" and the folder ending in "/".
    const QByteArray bloque = "<Nueva><Nombre_del_servidor>127.0.0.1</Nombre_del_servidor><Directorio_de_datos>"
                              "/srv/a&amp;b/</Directorio_de_datos><Protocolo>0</Protocolo></Nueva>";
    // The same file with CRLF endings, to check that inserted lines use the file's own line
    // ending.
    QByteArray crlf = kBonito;
    crlf.replace("\n", "\r\n");
    const QByteArray compacto = "<ProgramData><LocalMachine><Software><Microsip><Conexiones><A><Directorio_de_datos>/a/"
                                "</Directorio_de_datos></A></Conexiones></Microsip></Software></LocalMachine></ProgramData>";
    // Each case gives the exact bytes inserted and the text they follow, which is the closing tag
    // of the last profile inside Conexiones.
    const Caso casos[] = {
        {"bonito", kBonito,
         "\n          <Nueva>\n            <Nombre_del_servidor>127.0.0.1</Nombre_del_servidor>\n"
         "            <Directorio_de_datos>/srv/a&amp;b/</Directorio_de_datos>\n            <Protocolo>0</Protocolo>\n"
         "          </Nueva>",
         "</Sucursal>"},
        {"crlf", crlf,
         "\r\n          <Nueva>\r\n            <Nombre_del_servidor>127.0.0.1</Nombre_del_servidor>\r\n"
         "            <Directorio_de_datos>/srv/a&amp;b/</Directorio_de_datos>\r\n            <Protocolo>0</Protocolo>\r\n"
         "          </Nueva>",
         "</Sucursal>"},
        {"compacto", compacto, bloque, "</A>"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        escribe(m_xml, c.original);
        EscritorPerfiles e(fuente());
        ASSERT_TRUE(e.usaXml());
        // The name has spaces around it and the folder has no final slash. The expected bytes show
        // the name trimmed to "Nueva" and a "/" added.
        ASSERT_TRUE(e.guarda(perfil(" Nueva ", "127.0.0.1", "/srv/a&b"))) << e.error().toStdString();
        QByteArray esperado = c.original;
        // The insertion point is right after the last profile's closing tag. In the compact case
        // it is just after "</A>", with no newline because the file has none.
        const qsizetype donde = esperado.indexOf(c.despues) + c.despues.size();
        esperado.insert(donde, c.insertado);
        EXPECT_EQ(lee(m_xml), esperado);

        FuentePerfiles f = fuente();
        ASSERT_TRUE(f.lee()) << f.error().toStdString();
        const PerfilConexion *p = f.perfil(QStringLiteral("Nueva"));
        ASSERT_TRUE(p);
        // With protocol 0 the connection string is the server, a colon, then the folder.
        EXPECT_EQ(p->DB(), QStringLiteral("127.0.0.1:/srv/a&b/")); // la carpeta termina en "/"

        ASSERT_TRUE(e.borra(QStringLiteral("Nueva"))) << e.error().toStdString();
        // Deleting must also remove the newline and indentation inserted before the profile, or
        // the bytes would differ from the original.
        EXPECT_EQ(lee(m_xml), c.original);
    }
}

// Cambio: sólo el nombre y el texto de los datos; el dato desconocido se conserva
TEST_F(EscritorXml, CambioTocaSoloElPerfil)
{
    escribe(m_xml, kBonito);
    EscritorPerfiles e(fuente());
    // Renames Central to Matriz. The empty server and protocol 0 replace the stored texts, while
    // the element layout and the Puerto element stay.
    ASSERT_TRUE(e.guarda(perfil("Matriz", "", m_datos), QStringLiteral("Central"))) << e.error().toStdString();
    // The expected bytes are the original with only tag names and element texts replaced, so any
    // other reformatting of the file fails the comparison.
    QByteArray esperado = kBonito;
    esperado.replace("<Central>", "<Matriz>")
        .replace("</Central>", "</Matriz>")
        .replace("<Nombre_del_servidor>srv</Nombre_del_servidor>", "<Nombre_del_servidor></Nombre_del_servidor>")
        .replace("C:\\Microsip datos\\", m_datos.toUtf8())
        .replace("<Protocolo>1</Protocolo>", "<Protocolo>0</Protocolo>");
    EXPECT_EQ(lee(m_xml), esperado);

    // Un perfil con datos que faltan: se agregan dentro de él, con su sangría
    ASSERT_TRUE(e.guarda(perfil("Sucursal", "10.0.0.2", "D:\\ERP", 1), QStringLiteral("Sucursal")));
    FuentePerfiles f = fuente();
    ASSERT_TRUE(f.lee());
    ASSERT_TRUE(f.perfil(QStringLiteral("Sucursal")));
    // With protocol 1 the string takes the form "\\server\folder\", and the Windows folder gets a
    // final backslash instead of "/".
    EXPECT_EQ(f.perfil(QStringLiteral("Sucursal"))->DB(), QStringLiteral("\\\\10.0.0.2\\D:\\ERP\\"));
    // Sucursal sits on one line, so the missing server and protocol elements are added after its
    // existing element, without line breaks.
    EXPECT_TRUE(lee(m_xml).contains("<Sucursal><Directorio_de_datos>D:\\ERP\\</Directorio_de_datos>"
                                    "<Nombre_del_servidor>10.0.0.2</Nombre_del_servidor><Protocolo>1</Protocolo>"
                                    "</Sucursal>"))
        << lee(m_xml).constData();
    // The unknown Puerto element of Central survives both saves.
    EXPECT_TRUE(lee(m_xml).contains("<Puerto>3050</Puerto>"));
}

// Validación: los mensajes y el archivo sin tocar
TEST_F(EscritorXml, ValidacionNoEscribe)
{
    escribe(m_xml, kBonito);
    struct Caso
    {
        PerfilConexion p;
        const char *anterior;
        const char *mensaje;
    };
    // Each case fails validation with one message; the second field is the name of the profile
    // being changed, empty for a new one. The duplicate check ignores case and quotes the stored
    // spelling "Central". A name with spaces is refused here but accepted by the INI store below.
    // A folder without a server must exist on this machine, and its message shows the folder with
    // a final slash. Protocol 1 needs a server.
    const Caso casos[] = {
        {perfil("  ", "srv", "/a/"), "", "Escriba el nombre de la conexión."},
        {perfil("central", "srv", "/a/"), "", "Ya existe una conexión con el nombre \"Central\"."},
        {perfil("Sucursal", "srv", "/a/"), "Central", "Ya existe una conexión con el nombre \"Sucursal\"."},
        {perfil("Con espacio", "srv", "/a/"), "",
         "El nombre \"Con espacio\" no sirve para una conexión: use letras, números, puntos o guiones bajos, sin "
         "espacios, y empiece con una letra."},
        {perfil("Nueva", "srv", " "), "", "Escriba la carpeta de datos de la conexión."},
        {perfil("Nueva", "", "/no/existe/aqui"), "", "No existe la carpeta de datos \"/no/existe/aqui/\" en este equipo."},
        {perfil("Nueva", "", "D:\\ERP", 1), "", "Escriba el nombre del servidor: la carpeta compartida se busca en él."},
        {perfil("Nueva", "srv", "/a/"), "Borrada", "Ya no existe la conexión \"Borrada\"."},
    };
    EscritorPerfiles e(fuente());
    for (const Caso &c : casos) {
        // An empty C string converts to an empty name, which marks a new profile.
        EXPECT_FALSE(e.guarda(c.p, QString::fromUtf8(c.anterior)));
        EXPECT_EQ(e.error(), QString::fromUtf8(c.mensaje));
    }
    // Con el mismo nombre en otras mayúsculas, el propio perfil sí se guarda
    EXPECT_EQ(e.valida(perfil("Central", "srv", "/a/"), QStringLiteral("Central")), QString());
    // Deleting a missing profile fails and sets the same message as saving over a missing one.
    EXPECT_FALSE(e.borra(QStringLiteral("NoEsta")));
    EXPECT_EQ(e.error(), QStringLiteral("Ya no existe la conexión \"NoEsta\"."));
    // None of the failed calls touched the file.
    EXPECT_EQ(lee(m_xml), kBonito);
}

// Un archivo que no se puede leer como XML del ERP no se sobrescribe
TEST_F(EscritorXml, ArchivoDanadoNoSeSobrescribe)
{
    // The cases are mismatched tags, a truncated file, an empty file, a root other than
    // ProgramData, a non-UTF-8 encoding declaration and a byte that is not valid UTF-8. An
    // existing empty file is refused, not treated as missing.
    const QByteArray casos[] = {
        "<ProgramData><LocalMachine><Software></LocalMachine></ProgramData>",
        "<ProgramData><LocalMachine>",
        "",
        "<Otra><LocalMachine/></Otra>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ProgramData/>",
        "<ProgramData>\xE1</ProgramData>",
    };
    for (const QByteArray &c : casos) {
        SCOPED_TRACE(c.toStdString());
        escribe(m_xml, c);
        EscritorPerfiles e(fuente());
        // Both saving and deleting must fail with a message and leave the file exactly as written.
        EXPECT_FALSE(e.guarda(perfil("Nueva", "srv", "/a/")));
        EXPECT_FALSE(e.error().isEmpty());
        EXPECT_FALSE(e.borra(QStringLiteral("A")));
        EXPECT_EQ(lee(m_xml), c);
    }
}

// Sin ProgramData.xml: con Registro.ini se escribe ahí (mismas claves); sin ninguno se crea el XML
TEST_F(EscritorXml, RegistroIniYArchivoNuevo)
{
    // The INI keeps the user in one section and each connection in its own section, with spaces in
    // the key names.
    const QByteArray ini = "[HKEY_CURRENT_USER\\Software\\Microsip\\Barra Microsip]\nUsuario=ana\n\n"
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\Central]\nProtocolo=0\n"
                           "Nombre del servidor=srv\nDirectorio de datos=/erp/\n";
    escribe(m_ini, ini);
    EscritorPerfiles e(fuente());
    // With no XML file and an INI present, the writer works on the INI.
    ASSERT_FALSE(e.usaXml());
    EXPECT_EQ(e.valida(perfil("central", "x", "/y/")), QStringLiteral("Ya existe una conexión con el nombre \"Central\"."));
    // Con espacios en el nombre: el registro sí los admite
    ASSERT_TRUE(e.guarda(perfil("Tienda dos", "10.0.0.3", "/datos/erp", 0))) << e.error().toStdString();
    // Renaming Central to Matriz leaves two profiles, which are checked below.
    ASSERT_TRUE(e.guarda(perfil("Matriz", "srv2", "/erp2/", 1), QStringLiteral("Central")));
    FuentePerfiles f = fuente();
    ASSERT_TRUE(f.lee());
    ASSERT_EQ(f.perfiles().size(), 2);
    EXPECT_EQ(f.perfil(QStringLiteral("Tienda dos"))->DB(), QStringLiteral("10.0.0.3:/datos/erp/"));
    // Protocol 1 with a folder ending in "/" keeps the slash and adds no backslash after it.
    EXPECT_EQ(f.perfil(QStringLiteral("Matriz"))->DB(), QStringLiteral("\\\\srv2\\/erp2/"));
    // The user section survives the profile changes.
    EXPECT_EQ(f.ultimoUsuario(), QStringLiteral("ana"));
    ASSERT_TRUE(e.borra(QStringLiteral("Tienda dos")));
    ASSERT_TRUE(e.borra(QStringLiteral("Matriz")));
    // After both deletions the connection section is gone, together with the blank line before it,
    // and the user section keeps its text.
    EXPECT_EQ(lee(m_ini), "[HKEY_CURRENT_USER\\Software\\Microsip\\Barra Microsip]\nUsuario=ana\n");
    // Writing to the INI never creates the XML file.
    EXPECT_FALSE(QFile::exists(m_xml));

    // Sin ninguno de los dos archivos se crea ProgramData.xml con la ruta completa
    QFile::remove(m_ini);
    // With neither file present, the writer uses the XML store and creates the file with all the
    // parent elements.
    EscritorPerfiles nuevo(fuente());
    ASSERT_TRUE(nuevo.usaXml());
    ASSERT_TRUE(nuevo.guarda(perfil("Demo", "", m_datos))) << nuevo.error().toStdString();
    // New files get a declaration with no byte-order mark and two spaces of indentation per level.
    EXPECT_EQ(lee(m_xml), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProgramData>\n  <LocalMachine>\n"
                                     "    <Software>\n      <Microsip>\n        <Conexiones>\n          <Demo>\n"
                                     "            <Nombre_del_servidor></Nombre_del_servidor>\n"
                                     "            <Directorio_de_datos>") +
                                  m_datos.toUtf8() +
                                  "</Directorio_de_datos>\n            <Protocolo>0</Protocolo>\n          </Demo>\n"
                                  "        </Conexiones>\n      </Microsip>\n    </Software>\n  </LocalMachine>\n"
                                  "</ProgramData>\n");
    FuentePerfiles f2 = fuente();
    ASSERT_TRUE(f2.lee());
    ASSERT_EQ(f2.perfiles().size(), 1);
    // With an empty server and protocol 0, the string is the folder alone.
    EXPECT_EQ(f2.perfiles()[0].DB(), m_datos);
}
