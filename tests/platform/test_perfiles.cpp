/*
 * Tests the connection-profile source and the INI reader/writer against files written into
 * temporary directories. The first test checks how DireccionPerfil joins protocol, server and data
 * directory into a database address, how RutaSistema and RutaEmpresa append file names to it, and
 * how ElementoUsuario replaces characters and limits length. The FuentePerfiles tests write a
 * shared XML file and a per-user XML file, or a registry-style INI, then call lee() and inspect
 * perfiles(), ultimoUsuario() and ultimaConexion(). guardaUltimo() is checked by reading back
 * through a new FuentePerfiles or a second lee(). The last test checks that ArchivoIni matches
 * sections and keys without regard to case and keeps line order.
 */
#include "platform/ArchivoIni.h"
#include "platform/PerfilesErp.h"
#include "ImprimeQt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates missing parent directories first so tests can write to nested paths; a failed open ends
// only this helper through ASSERT_TRUE, records a fatal failure and leaves the caller running.
void escribe(const QString &ruta, const QByteArray &contenido)
{
    QDir().mkpath(QFileInfo(ruta).absolutePath());
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenido);
}

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray lee(const QString &ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Perfiles, DireccionYRutas)
{
    // Each case pairs a protocol, server and directory with the expected database address,
    // system-file path and company path.
    struct Caso { int protocolo; const char *servidor, *directorio, *db, *config, *empresa; };
    // Expected addresses: protocol 1 with server SERV puts "\\SERV\" before the directory; an
    // empty server leaves the directory unchanged; a server with protocol 0 or 2 gives
    // "server:directory". Appended parts use backslashes after Windows-style directories and
    // slashes otherwise.
    const Caso casos[] = {
        {1, "SERV", "Microsip datos\\", "\\\\SERV\\Microsip datos\\", "\\\\SERV\\Microsip datos\\System\\Config.fdb",
         "\\\\SERV\\Microsip datos\\EMP.fdb"},
        {0, "", "C:\\Microsip datos\\", "C:\\Microsip datos\\", "C:\\Microsip datos\\System\\Config.fdb",
         "C:\\Microsip datos\\EMP.fdb"},
        {0, "192.168.1.5", "C:\\Datos\\", "192.168.1.5:C:\\Datos\\", "192.168.1.5:C:\\Datos\\System\\Config.fdb",
         "192.168.1.5:C:\\Datos\\EMP.fdb"},
        {2, "127.0.0.1", "/srv/erp/", "127.0.0.1:/srv/erp/", "127.0.0.1:/srv/erp/System/Config.fdb",
         "127.0.0.1:/srv/erp/EMP.fdb"},
        {0, "", "/home/a/erp/", "/home/a/erp/", "/home/a/erp/System/Config.fdb", "/home/a/erp/EMP.fdb"},
    };
    for (const auto &c : casos) {
        const QString db = DireccionPerfil(c.protocolo, QString::fromUtf8(c.servidor), QString::fromUtf8(c.directorio));
        EXPECT_EQ(db.toStdString(), c.db);
        // System files go under a System subfolder of the address, e.g. "/home/a/erp/" with
        // Config.fdb gives "/home/a/erp/System/Config.fdb".
        EXPECT_EQ(RutaSistema(db, QStringLiteral("Config.fdb")).toStdString(), c.config);
        // Company databases sit directly in the data directory with .fdb appended: "/home/a/erp/"
        // and EMP give "/home/a/erp/EMP.fdb".
        EXPECT_EQ(RutaEmpresa(db, QStringLiteral("EMP")).toStdString(), c.empresa);
    }
    // Lowercase accented letters become underscores ("José" gives "Jos_") while Á and ñ are kept,
    // and a 300-character name is cut to 255.
    EXPECT_EQ(ElementoUsuario(QString::fromUtf8("José")), QStringLiteral("Jos_"));
    EXPECT_EQ(ElementoUsuario(QString::fromUtf8("áéíóúÁñ")), QString::fromUtf8("_____Áñ"));
    EXPECT_EQ(ElementoUsuario(QString(300, QLatin1Char('x'))).size(), 255);
}

TEST(Perfiles, XmlComunYDelUsuario)
{
    QTemporaryDir tmp;
    // The user file keeps its data under an element named after the sanitized session user, Jos_
    // for José.
    const QString comun = tmp.path() + QStringLiteral("/comun/Microsip/ProgramData.xml");
    const QString usuario = tmp.path() + QStringLiteral("/local/Microsip/ProgramData.xml");
    // Three connections: Zeta with server, directory and protocol 1; Alfa with only a directory;
    // SinDir with no directory.
    escribe(comun, "<?xml version=\"1.0\"?>\n<ProgramData><LocalMachine><Software><Microsip><Conexiones>"
                   "<Zeta><Nombre_del_servidor>srv</Nombre_del_servidor><Directorio_de_datos>C:\\D\\</Directorio_de_datos>"
                   "<Protocolo>1</Protocolo></Zeta>"
                   "<Alfa><Directorio_de_datos>/datos/</Directorio_de_datos></Alfa>"
                   "<SinDir><Nombre_del_servidor>x</Nombre_del_servidor></SinDir>"
                   "</Conexiones></Microsip></Software></LocalMachine></ProgramData>");
    // Usuario holds the last login name and Conexi_n the last connection chosen.
    escribe(usuario, "<ProgramData><CurrentUser><Jos_><Software><Microsip><Barra_Microsip>"
                     "<Usuario>cajero</Usuario><Conexi_n>Zeta</Conexi_n>"
                     "</Barra_Microsip></Microsip></Software></Jos_></CurrentUser></ProgramData>");

    // Arguments are shared XML, user XML, registry INI and session user; usaXml() is true here,
    // where the shared XML exists, and false in the registry test, where it does not.
    FuentePerfiles f(comun, usuario, tmp.path() + QStringLiteral("/Registro.ini"), QString::fromUtf8("José"));
    ASSERT_TRUE(f.usaXml());
    ASSERT_TRUE(f.lee()) << f.error().toStdString();
    // Profiles come in name order: Alfa is first although Zeta is written first.
    ASSERT_EQ(f.perfiles().size(), 2); // el perfil sin directorio no cuenta
    EXPECT_EQ(f.perfiles()[0].nombre, QStringLiteral("Alfa"));
    EXPECT_EQ(f.perfiles()[0].DB(), QStringLiteral("/datos/"));
    // Protocol 1 with server srv puts "\\srv\" before "C:\D\".
    EXPECT_EQ(f.perfiles()[1].DB(), QStringLiteral("\\\\srv\\C:\\D\\"));
    EXPECT_EQ(f.ultimoUsuario(), QStringLiteral("cajero"));
    EXPECT_EQ(f.ultimaConexion(), QStringLiteral("Zeta"));

    // guardaUltimo rewrites the user XML; the check below expects each element on its own line,
    // indented two spaces.
    f.guardaUltimo(QStringLiteral("admin"), QStringLiteral("Alfa"));
    const QByteArray escrito = lee(usuario);
    EXPECT_TRUE(escrito.contains("\n  <CurrentUser>")) << escrito.constData(); // sangría de dos blancos
    // A second source with no registry path reads the saved values, so they must have reached the
    // file.
    FuentePerfiles otra(comun, usuario, QString(), QString::fromUtf8("José"));
    ASSERT_TRUE(otra.lee());
    EXPECT_EQ(otra.ultimoUsuario(), QStringLiteral("admin"));
    EXPECT_EQ(otra.ultimaConexion(), QStringLiteral("Alfa"));
    // Otro usuario de la sesión no ve el acceso de José
    FuentePerfiles ana(comun, usuario, QString(), QStringLiteral("ana"));
    ASSERT_TRUE(ana.lee());
    // Data for ana would sit under a different element, so no last user is found.
    EXPECT_TRUE(ana.ultimoUsuario().isEmpty());
}

TEST(Perfiles, XmlSinArchivoDelUsuarioLoCreaAlGuardar)
{
    QTemporaryDir tmp;
    const QString comun = tmp.path() + QStringLiteral("/c/ProgramData.xml");
    const QString usuario = tmp.path() + QStringLiteral("/u/Microsip/ProgramData.xml");
    escribe(comun, "<ProgramData><LocalMachine><Software><Microsip><Conexiones><Demo>"
                   "<Directorio_de_datos>/d/</Directorio_de_datos></Demo></Conexiones></Microsip></Software>"
                   "</LocalMachine></ProgramData>");
    // The user XML does not exist yet; lee() still succeeds and reports no last user.
    FuentePerfiles f(comun, usuario, QString(), QStringLiteral("pepe"));
    ASSERT_TRUE(f.lee());
    EXPECT_TRUE(f.ultimoUsuario().isEmpty());
    // Saving creates the user file along with its missing parent directory.
    f.guardaUltimo(QStringLiteral("SYSDBA"), QStringLiteral("Demo"));
    FuentePerfiles g(comun, usuario, QString(), QStringLiteral("pepe"));
    ASSERT_TRUE(g.lee());
    EXPECT_EQ(g.ultimoUsuario(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(g.ultimaConexion(), QStringLiteral("Demo"));
}

TEST(Perfiles, XmlMalFormadoDaError)
{
    QTemporaryDir tmp;
    const QString comun = tmp.path() + QStringLiteral("/ProgramData.xml");
    // Truncated XML: lee() fails, sets a non-empty error and leaves the profile list empty.
    escribe(comun, "<ProgramData><LocalMachine>");
    FuentePerfiles f(comun, tmp.path() + QStringLiteral("/u.xml"), QString(), QStringLiteral("x"));
    EXPECT_FALSE(f.lee());
    EXPECT_FALSE(f.error().isEmpty());
    EXPECT_TRUE(f.perfiles().isEmpty());
}

TEST(Perfiles, SustitutoDelRegistro)
{
    QTemporaryDir tmp;
    const QString reg = tmp.path() + QStringLiteral("/Microsip/Registro.ini");
    // Sections use registry-style key paths whose last part is the connection name; keys keep
    // their spaces, Roto has no keys, and the user section writes Conexión with its accent.
    escribe(reg, QString::fromUtf8("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\Servidor central]\n"
                                   "Protocolo=0\nNombre del servidor=127.0.0.1\nDirectorio de datos=/srv/erp/\n\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\Local]\n"
                                   "Directorio de datos=C:\\Microsip datos\\\n\n"
                                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\Roto]\n\n"
                                   "[HKEY_CURRENT_USER\\Software\\Microsip\\Barra Microsip]\n"
                                   "Usuario=ventas\nConexión=Local\n")
                     .toUtf8());
    // With the XML path pointing at a missing file and no user XML, usaXml() is false and lee()
    // reads the INI.
    FuentePerfiles f(tmp.path() + QStringLiteral("/no/ProgramData.xml"), QString(), reg, QStringLiteral("x"));
    ASSERT_FALSE(f.usaXml());
    ASSERT_TRUE(f.lee());
    // Unlike the XML source, the keyless Roto section still yields a profile, flagged by
    // conDireccion being false.
    ASSERT_EQ(f.perfiles().size(), 3);
    EXPECT_EQ(f.perfiles()[0].nombre, QStringLiteral("Local"));
    EXPECT_EQ(f.perfiles()[0].DB(), QStringLiteral("C:\\Microsip datos\\"));
    EXPECT_FALSE(f.perfil(QStringLiteral("Roto"))->conDireccion);
    EXPECT_EQ(f.perfil(QStringLiteral("Servidor central"))->DB(), QStringLiteral("127.0.0.1:/srv/erp/"));
    EXPECT_EQ(f.ultimoUsuario(), QStringLiteral("ventas"));
    EXPECT_EQ(f.ultimaConexion(), QStringLiteral("Local"));

    // Saving into the INI and rereading with the same object must keep all three connection
    // sections.
    f.guardaUltimo(QStringLiteral("SYSDBA"), QStringLiteral("Servidor central"));
    ASSERT_TRUE(f.lee());
    EXPECT_EQ(f.ultimoUsuario(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(f.ultimaConexion(), QStringLiteral("Servidor central"));
    EXPECT_EQ(f.perfiles().size(), 3); // las demás secciones siguen intactas
}

// Miles de perfiles se leen de una sola pasada; una clave repetida vale la primera vez
TEST(Perfiles, SustitutoDelRegistroConMilesDePerfiles)
{
    QTemporaryDir tmp;
    const QString reg = tmp.path() + QStringLiteral("/Microsip/Registro.ini");
    QByteArray texto;
    // Each of 5000 sections uses CRLF endings, an inline "; red" comment after the protocol, and
    // Directorio de datos twice, /d/ then /otro/.
    for (int i = 0; i < 5000; ++i)
        texto += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\P" + QByteArray::number(i) +
                 "]\r\nProtocolo=0 ; red\r\nNombre del servidor=srv" + QByteArray::number(i) +
                 "\r\nDirectorio de datos=/d/\r\nDirectorio de datos=/otro/\r\n";
    escribe(reg, texto);
    FuentePerfiles f(tmp.path() + QStringLiteral("/no/ProgramData.xml"), QString(), reg, QStringLiteral("x"));
    ASSERT_TRUE(f.lee());
    ASSERT_EQ(f.perfiles().size(), 5000);
    const PerfilConexion *p = f.perfil(QStringLiteral("P4999"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->protocolo, 0);
    // The inline comment is dropped so the protocol parses as 0, and the first directory wins:
    // "srv4999" plus ":" plus "/d/".
    EXPECT_EQ(p->DB(), QStringLiteral("srv4999:/d/"));
}

TEST(ArchivoIni, LeeYEscribeSinPerderLineas)
{
    QTemporaryDir tmp;
    const QString ruta = tmp.path() + QStringLiteral("/sub/etiquetas.ini");
    // The sub directory does not exist yet; reads return the default until a write creates it.
    ArchivoIni ini(ruta);
    EXPECT_EQ(ini.leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("Impresion"), QStringLiteral("F")),
              QStringLiteral("F")); // archivo inexistente: omisión
    ASSERT_TRUE(ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("Impresion"), QStringLiteral("B")));
    ASSERT_TRUE(ini.escribeBooleano(QStringLiteral("Etiquetas"), QStringLiteral("Precio"), true));
    ASSERT_TRUE(ini.escribeTexto(QStringLiteral("Otra"), QStringLiteral("x"), QStringLiteral("1")));
    // "ETIQUETAS" and "etiquetas" reach the existing [Etiquetas] section; rewriting IMPRESION
    // replaces the Impresion line in place with the new spelling, new keys go at the end of their
    // section, a blank line separates sections and true is stored as 1.
    ASSERT_TRUE(ini.escribeEntero(QStringLiteral("ETIQUETAS"), QStringLiteral("copias"), 3));
    ASSERT_TRUE(ini.escribeTexto(QStringLiteral("etiquetas"), QStringLiteral("IMPRESION"), QString::fromUtf8("Añil")));
    EXPECT_EQ(QString::fromUtf8(lee(ruta)),
              QString::fromUtf8("[Etiquetas]\nIMPRESION=Añil\nPrecio=1\ncopias=3\n\n[Otra]\nx=1\n"));
    EXPECT_TRUE(ini.leeBooleano(QStringLiteral("Etiquetas"), QStringLiteral("Precio"), false));
    EXPECT_EQ(ini.leeEntero(QStringLiteral("Etiquetas"), QStringLiteral("Copias"), 0), 3);
    // A non-numeric value ("Añil") reads as the default, 7.
    EXPECT_EQ(ini.leeEntero(QStringLiteral("Etiquetas"), QStringLiteral("Impresion"), 7), 7);
    EXPECT_TRUE(ini.existeClave(QStringLiteral("otra"), QStringLiteral("X")));
    EXPECT_FALSE(ini.existeClave(QStringLiteral("otra"), QStringLiteral("y")));
    // Keys come back in file order with their stored case.
    EXPECT_EQ(ini.claves(QStringLiteral("Etiquetas")),
              (QStringList{QStringLiteral("IMPRESION"), QStringLiteral("Precio"), QStringLiteral("copias")}));
}
