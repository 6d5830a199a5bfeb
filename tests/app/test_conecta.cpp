/*
 * Integration tests for the login dialog TfConecta and for session checks, run against a test ERP
 * server. The suite creates the server once and installs the schema only in company 0. Each test
 * then writes a temporary common profile XML with a working "Pruebas" profile and a broken
 * "Aaa_otra" one. GuionDialogos scripts answer the nested company and profile dialogs by type, and
 * Respondedor records every message shown so tests can compare texts, titles and flags. The cases
 * cover wrong passwords, remembered login data, profile editing, per-user company lists, missing
 * system files, ERP version and schema checks, database roles and session data ownership.
 */
#include "app/Conecta.h"
#include "app/Empresas.h"
#include "app/Perfiles.h"
#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "db/Registro.h"
#include "db/datos.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "Entorno.h"
#include "ErpPrueba.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Un ERP en el servidor para todo el programa; el esquema sólo en la primera empresa
class Conecta : public ::testing::Test
{
protected:
    // Runs once for all tests. A schema error is stored rather than asserted, so that every test's
    // SetUp reports it.
    static void SetUpTestSuite()
    {
        s_erp = std::make_unique<ErpPrueba::Erp>(ErpPrueba::crea());
        // If the server failed, no schema is attempted; SetUp then stops on the ok check before
        // reading s_errorEsquema.
        if (s_erp->ok)
            s_errorEsquema = SesionPrueba::instalaEsquema(s_erp->empresaBd(0), s_erp->configBd());
    }
    static void TearDownTestSuite() { s_erp.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_erp->ok) << s_erp->error.toStdString();
        ASSERT_TRUE(s_errorEsquema.isEmpty()) << s_errorEsquema.toStdString();
        // Both paths are under the per-test temp dir, so each test starts fresh; the per-user file
        // does not exist until the dialog writes it.
        m_comun = m_tmp.path() + QStringLiteral("/comun/Microsip/ProgramData.xml");
        m_usuario = m_tmp.path() + QStringLiteral("/local/Microsip/ProgramData.xml");
        // Perfil "Pruebas" hacia el ERP del servidor, más otro que va primero en la lista
        QDir().mkpath(QFileInfo(m_comun).absolutePath());
        QFile f(m_comun);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString dir = s_erp->carpeta;
        // "Aaa_otra" sorts before "Pruebas", which lets tests check that the combo is ordered; its
        // data folder does not exist.
        f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<ProgramData><LocalMachine><Software><Microsip><Conexiones>"
                               "<Pruebas><Nombre_del_servidor>%1</Nombre_del_servidor>"
                               "<Directorio_de_datos>%2</Directorio_de_datos><Protocolo>0</Protocolo></Pruebas>"
                               "<Aaa_otra><Directorio_de_datos>/no/existe/</Directorio_de_datos></Aaa_otra>"
                               "</Conexiones></Microsip></Software></LocalMachine></ProgramData>")
                    .arg(Entorno::servidor(), dir)
                    .toUtf8());
    }

    FuentePerfiles fuente() const
    {
        // The third path is the ini substitute for the registry that PerfilSinDireccionNoSeIntenta
        // fills in. The last argument names the per-user XML element, whose non-ASCII letter
        // becomes '_' as RecuerdaUsuarioPerfilYEmpresa expects.
        return FuentePerfiles(m_comun, m_usuario, m_tmp.path() + QStringLiteral("/Registro.ini"),
                              QString::fromUtf8("José"));
    }

    // Llena el diálogo y pulsa Aceptar
    static void entra(TfConecta &d, const QString &usuario, const QString &clave, const QString &perfil = "Pruebas")
    {
        d.eUsuario()->setText(usuario);
        d.cbConexion()->setCurrentIndex(d.cbConexion()->findText(perfil));
        d.eClave()->setText(clave);
        // A fatal assertion in this void helper returns only from the helper; the calling test
        // keeps running.
        ASSERT_TRUE(d.bAceptar()->isEnabled());
        d.bAceptar()->click();
    }

    static std::unique_ptr<ErpPrueba::Erp> s_erp;
    static QString s_errorEsquema;
    QTemporaryDir m_tmp;
    QString m_comun, m_usuario;
};
std::unique_ptr<ErpPrueba::Erp> Conecta::s_erp;
QString Conecta::s_errorEsquema;

// Selects the row whose UserRole data equals the short name and returns the result the script
// hands back. ofrecidas collects every short name, and preseleccion captures the dialog's own
// choice before this helper changes it. If no row matches, Rejected is returned and nothing is
// selected.
int eligeEmpresa(TfEmpresas &d, const QString &nombre, QStringList *ofrecidas = nullptr,
                 QString *preseleccion = nullptr)
{
    // La lista muestra el nombre de cada empresa; el nombre corto va en su dato
    int fila = -1;
    for (int i = 0; i < d.lista()->count(); ++i) {
        const QString corto = d.lista()->item(i)->data(Qt::UserRole).toString();
        if (ofrecidas)
            *ofrecidas << corto;
        if (corto == nombre)
            fila = i;
    }
    if (preseleccion)
        *preseleccion = d.empresa();
    if (fila < 0)
        return QDialog::Rejected;
    d.lista()->setCurrentRow(fila);
    return QDialog::Accepted;
}

} // namespace

TEST_F(Conecta, ClaveIncorrectaDejaElDialogoAbierto)
{
    Respondedor r;
    Sesion s;
    s.ponTerminador([] {});
    TfConecta d(s, fuente());
    d.show();
    // Both profiles come from the XML written in SetUp.
    ASSERT_EQ(d.cbConexion()->count(), 2);
    EXPECT_EQ(d.cbConexion()->itemText(0), QStringLiteral("Aaa_otra")); // ordenada
    // With user and password empty, Aceptar starts disabled.
    EXPECT_FALSE(d.bAceptar()->isEnabled());

    entra(d, QStringLiteral("VENDEDOR"), QStringLiteral("mala"));
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("El nombre de usuario o contraseña no es válido"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Error de datos"));
    EXPECT_EQ(r.ultimo().flags, MsjError);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // A failed login leaves the configuration connection closed.
    EXPECT_FALSE(s.fbConfig.conectada());

    // Aceptar sólo con usuario no vacío, clave y perfil
    d.eUsuario()->setText(QStringLiteral("   "));
    // A user made only of blanks counts as empty.
    EXPECT_FALSE(d.bAceptar()->isEnabled());
    d.eUsuario()->setText(QStringLiteral("x"));
    d.eClave()->clear();
    EXPECT_FALSE(d.bAceptar()->isEnabled());
}

TEST_F(Conecta, RecuerdaUsuarioPerfilYEmpresa)
{
    Respondedor r;
    {
        Sesion s;
        s.ponTerminador([] {});
        GuionDialogos guion;
        QStringList ofrecidas;
        guion.agrega<TfEmpresas>([&](TfEmpresas &e) {
            return eligeEmpresa(e, QStringLiteral("Ferreteria_Demo"), &ofrecidas);
        });
        TfConecta d(s, fuente());
        d.show();
        // The padding checks that the user name is trimmed before use.
        entra(d, QStringLiteral(" supervisor "), QStringLiteral("super123"));
        EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(guion.ejecutados(), 1);
        // Only the short names, in this order, are offered to the supervisor.
        EXPECT_EQ(ofrecidas, (QStringList{QStringLiteral("Ferreteria_Demo"), QStringLiteral("Papeleria_Centro")}));
        EXPECT_EQ(s.userid, QStringLiteral("supervisor")); // sin blancos y sin pasar a mayúsculas
        EXPECT_EQ(s.Empresa, QStringLiteral("Ferreteria_Demo"));
        EXPECT_GT(s.EmpresaID, 0);
        EXPECT_TRUE(s.fbDatabase.conectada());
        EXPECT_TRUE(s.fbMetadatos.conectada());
        EXPECT_TRUE(s.fbDatabase.base().endsWith(QStringLiteral("/Ferreteria_Demo.fdb")));

        // En el árbol registry del ERP: SUPERVISOR / Microsip / Empresa = id
        Consulta q(s.fbConfig, s.fbConfigTrans);
        // Walks three registry levels: a top-level user node (padre_id 0), a child of it and the
        // value row; the tipo of the three rows joined must read "VLL".
        q.setSql(QStringLiteral("select v.valor, v.tipo, m.tipo, u.tipo from registry v join registry m on "
                                "m.elemento_id=v.padre_id join registry u on u.elemento_id=m.padre_id "
                                "where v.nombre='Empresa' and m.nombre='Microsip' and u.nombre='SUPERVISOR' "
                                "and u.padre_id=0"));
        q.ejecuta();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.campo(0).texto(), QString::number(s.EmpresaID));
        EXPECT_EQ(q.campo(1).texto() + q.campo(2).texto() + q.campo(3).texto(), QStringLiteral("VLL"));
        q.cierra();
    }
    // Archivo del usuario con el elemento Jos_
    QFile f(m_usuario);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray xml = f.readAll();
    EXPECT_TRUE(xml.contains("<Jos_>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<Usuario>supervisor</Usuario>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<Conexi_n>Pruebas</Conexi_n>")) << xml.constData();

    // Siguiente inicio: ofrece usuario, perfil y empresa; la clave toma el foco
    {
        Sesion s;
        s.ponTerminador([] {});
        TfConecta d(s, fuente());
        d.show();
        // The window is activated so that focusWidget reports the dialog's focus.
        QApplication::setActiveWindow(&d);
        EXPECT_EQ(d.eUsuario()->text(), QStringLiteral("supervisor"));
        EXPECT_EQ(d.cbConexion()->currentText(), QStringLiteral("Pruebas"));
        EXPECT_EQ(QApplication::focusWidget(), d.eClave());
        GuionDialogos guion;
        QString preseleccion;
        guion.agrega<TfEmpresas>([&](TfEmpresas &e) {
            return eligeEmpresa(e, QStringLiteral("Papeleria_Centro"), nullptr, &preseleccion);
        });
        d.eClave()->setText(QStringLiteral("super123"));
        d.bAceptar()->click();
        // The company dialog opened with the company remembered from the previous login already
        // selected.
        EXPECT_EQ(preseleccion, QStringLiteral("Ferreteria_Demo"));
        EXPECT_EQ(d.empresaRecordada(), QStringLiteral("Ferreteria_Demo"));
        // Papelería no tiene el esquema: el supervisor no pasa y se le pide SYSDBA
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(r.ultimo().texto,
                  QStringLiteral("Es necesario actualizar la base de datos, para hacerlo debe entrar con el usuario SYSDBA"));
        EXPECT_EQ(d.eUsuario()->text(), QStringLiteral("SYSDBA"));
        EXPECT_TRUE(d.eClave()->text().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), d.eClave());
    }
}

// "Perfiles…": un perfil nuevo se agrega, se prueba contra el servidor y sirve para entrar; el
// resto de ProgramData.xml queda igual byte por byte. Luego se cambia y se borra.
TEST_F(Conecta, PerfilAgregadoProbadoYUsadoParaEntrar)
{
    // Returns the common XML bytes, or empty bytes if the file is missing.
    auto contenido = [this] {
        QFile f(m_comun);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = contenido();
    // The expected configuration database path: server, a colon, the data folder and
    // System/Config.fdb.
    const QString config = Entorno::servidor() + QLatin1Char(':') + s_erp->carpeta + QStringLiteral("System/Config.fdb");
    Respondedor r;
    {
        Sesion s;
        s.ponTerminador([] {});
        TfConecta d(s, fuente());
        d.show();
        d.eUsuario()->setText(QStringLiteral("SUPERVISOR"));
        d.eClave()->setText(QStringLiteral("super123"));
        GuionDialogos guion;
        // Pressing bAgregar inside this script opens the profile editor, which the TfPerfil script
        // below answers; the profile count then grows from 2 to 3.
        guion.agrega<TfPerfiles>([&](TfPerfiles &p) {
            EXPECT_EQ(p.lista()->count(), 2);
            p.bAgregar()->click();
            EXPECT_EQ(p.lista()->count(), 3);
            EXPECT_EQ(p.lista()->currentItem()->text(), QStringLiteral("Tienda"));
            p.bProbar()->click();
            p.bCerrar()->click();
            return p.result();
        });
        guion.agrega<TfPerfil>([&](TfPerfil &e) {
            e.eNombre()->setText(QStringLiteral("Tienda"));
            // The first Aceptar has no folder yet, so it produces the first expected message
            // below.
            e.bAceptar()->click(); // sin carpeta: aviso y sigue abierto
            EXPECT_EQ(e.result(), QDialog::Rejected);
            e.eServidor()->setText(Entorno::servidor());
            e.eDirectorio()->setText(s_erp->carpeta);
            e.bAceptar()->click();
            return e.result();
        });
        d.bPerfiles()->click();
        EXPECT_TRUE(guion.errores().isEmpty()) << guion.errores().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(guion.ejecutados(), 2);
        // Exactly two messages: the missing-folder warning and the success reported by bProbar.
        EXPECT_EQ(r.textos(),
                  (QStringList{QStringLiteral("Escriba la carpeta de datos de la conexión."),
                               QStringLiteral("La conexión \"Tienda\" funciona: se abrió %1 con el usuario SUPERVISOR.")
                                   .arg(config)}));
        // El perfil va al final de Conexiones; lo demás, igual
        QByteArray esperado = original;
        // Compared byte for byte: the only change allowed is the new element after the last
        // existing profile.
        esperado.replace("</Aaa_otra>", "</Aaa_otra><Tienda><Nombre_del_servidor>" + Entorno::servidor().toUtf8() +
                                            "</Nombre_del_servidor><Directorio_de_datos>" + s_erp->carpeta.toUtf8() +
                                            "</Directorio_de_datos><Protocolo>0</Protocolo></Tienda>");
        EXPECT_EQ(contenido(), esperado);

        // La lista de la conexión se volvió a leer con el nuevo elegido; usuario y clave siguen
        EXPECT_EQ(d.cbConexion()->count(), 3);
        EXPECT_EQ(d.cbConexion()->currentText(), QStringLiteral("Tienda"));
        EXPECT_EQ(d.eUsuario()->text(), QStringLiteral("SUPERVISOR"));
        ASSERT_TRUE(d.bAceptar()->isEnabled());
        // Cleared so the login below can be checked for a message-free run.
        r.limpia();
        guion.agrega<TfEmpresas>([&](TfEmpresas &e) { return eligeEmpresa(e, QStringLiteral("Ferreteria_Demo")); });
        d.bAceptar()->click();
        EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(s.fbConfig.base(), config);
        EXPECT_TRUE(s.fbDatabase.conectada());
        EXPECT_EQ(s.Empresa, QStringLiteral("Ferreteria_Demo"));
    }

    // Con una clave mala la prueba da el texto del servidor; luego se cambia el nombre y se borra
    r.limpia();
    // A new session in the same temp dir, so the dialog reads what the first block saved.
    Sesion s;
    s.ponTerminador([] {});
    TfConecta d(s, fuente());
    d.show();
    EXPECT_EQ(d.cbConexion()->currentText(), QStringLiteral("Tienda")); // el último acceso
    d.eUsuario()->setText(QStringLiteral("SUPERVISOR"));
    d.eClave()->setText(QStringLiteral("mala"));
    GuionDialogos guion;
    guion.agrega<TfPerfiles>([&](TfPerfiles &p) {
        // Tienda is chosen explicitly before Probar, so the test does not depend on which row the
        // list selects.
        p.lista()->setCurrentItem(p.lista()->findItems(QStringLiteral("Tienda"), Qt::MatchExactly).value(0));
        p.bProbar()->click();
        EXPECT_EQ(r.ultimo().flags, MsjError);
        EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("No fue posible conectar con \"Tienda\" (%1).").arg(config)))
            << r.ultimo().texto.toStdString();
        // The failure message carries the server's own error text after the profile name and path.
        EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("password"))) << r.ultimo().texto.toStdString();
        // Modificar opens the TfPerfil script below, which renames the profile to Tienda_2.
        p.bModificar()->click();
        EXPECT_EQ(p.lista()->currentItem()->text(), QStringLiteral("Tienda_2"));
        p.bEliminar()->click(); // la pregunta se contesta que sí
        EXPECT_EQ(p.lista()->count(), 2);
        return int(QDialog::Accepted);
    });
    guion.agrega<TfPerfil>([&](TfPerfil &e) {
        EXPECT_EQ(e.eDirectorio()->text(), s_erp->carpeta);
        e.eNombre()->setText(QStringLiteral("Tienda_2"));
        e.bAceptar()->click();
        return e.result();
    });
    d.bPerfiles()->click();
    EXPECT_EQ(guion.ejecutados(), 2);
    EXPECT_EQ(r.mensajes().last().texto, QStringLiteral("¿Desea eliminar la conexión \"Tienda_2\"?"));
    // After the rename and the delete, the file is back to its original bytes.
    EXPECT_EQ(contenido(), original);
    EXPECT_EQ(d.cbConexion()->count(), 2);
    EXPECT_EQ(d.cbConexion()->findText(QStringLiteral("Tienda_2")), -1);
}

TEST_F(Conecta, EmpresasSegunElUsuario)
{
    Respondedor r;
    // El cajero sólo tiene una empresa: no hay diálogo de empresas
    {
        Sesion s;
        s.ponTerminador([] {});
        GuionDialogos guion;
        TfConecta d(s, fuente());
        d.show();
        // No script is registered, so ejecutados staying 0 shows that no company dialog opened.
        entra(d, QStringLiteral("CAJERO"), QStringLiteral("cajero123"));
        EXPECT_EQ(guion.ejecutados(), 0);
        EXPECT_EQ(d.result(), QDialog::Accepted) << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(s.Empresa, QStringLiteral("Ferreteria_Demo"));
    }
    // Limitado sin empresas: lista vacía, Aceptar deshabilitado; cancelar deja el diálogo abierto
    {
        Sesion s;
        s.ponTerminador([] {});
        GuionDialogos guion;
        int filas = -1;
        bool aceptarHabilitado = true;
        // Records what the empty dialog offers, then rejects it as a cancel would.
        guion.agrega<TfEmpresas>([&](TfEmpresas &e) {
            filas = e.lista()->count();
            aceptarHabilitado = e.bAceptar()->isEnabled();
            return int(QDialog::Rejected);
        });
        TfConecta d(s, fuente());
        d.show();
        entra(d, QStringLiteral("CONSULTA"), QStringLiteral("consulta123"));
        EXPECT_EQ(guion.ejecutados(), 1);
        EXPECT_EQ(filas, 0);
        EXPECT_FALSE(aceptarHabilitado);
        EXPECT_TRUE(d.isVisible());
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Cancelling the company choice leaves the company database unconnected.
        EXPECT_FALSE(s.fbDatabase.conectada());
    }
}

TEST_F(Conecta, AdministradorEnMinusculasPasaSinEsquema)
{
    Respondedor r;
    Sesion s;
    s.ponTerminador([] {});
    GuionDialogos guion;
    guion.agrega<TfEmpresas>([&](TfEmpresas &e) { return eligeEmpresa(e, QStringLiteral("Papeleria_Centro")); });
    TfConecta d(s, fuente());
    d.show();
    // The internal blank is removed too, and the case is kept: the connection user becomes
    // "sysdba".
    entra(d, QStringLiteral("  sys dba "), Entorno::clave()); // los blancos se quitan
    EXPECT_EQ(d.result(), QDialog::Accepted) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s.fbConfig.usuario(), QStringLiteral("sysdba"));
    // Company 1 has no schema: the silent check fails and, as the next line shows, shows no
    // message.
    EXPECT_FALSE(s.VerificaBD(true));
    EXPECT_TRUE(r.textos().isEmpty());
}

TEST_F(Conecta, SinMetadatosSeQuedaEnElDialogo)
{
    // Metadatos.fdb movido: un aviso en español y el diálogo sigue abierto, nada termina
    const QString movido = s_erp->metadatos + QStringLiteral(".movido");
    ASSERT_TRUE(QFile::rename(s_erp->metadatos, movido));
    struct Regresa
    {
        QString de, a;
        // Puts the file back if a fatal assertion ends the test before the rename further down.
        ~Regresa() { QFile::rename(de, a); }
    } regresa{movido, s_erp->metadatos};
    Respondedor r;
    Sesion s;
    int terminado = 0;
    s.ponTerminador([&] { ++terminado; });
    GuionDialogos guion;
    QStringList mostradas; // lo que ve el usuario: el nombre de cada empresa
    // Each of the three logins below reaches the company choice, so each uses up one script.
    for (int i = 0; i < 3; ++i) // una elección de empresa por intento
        guion.agrega<TfEmpresas>([&](TfEmpresas &e) {
            for (int f = 0; f < e.lista()->count(); ++f)
                mostradas << e.lista()->item(f)->text();
            return eligeEmpresa(e, QStringLiteral("Ferreteria_Demo"));
        });
    TfConecta d(s, fuente());
    d.show();
    // Both the administrator and an ordinary user get the same single message and stay in the
    // dialog.
    for (const char *usuario : {"SYSDBA", "VENDEDOR"}) {
        r.limpia();
        entra(d, QString::fromLatin1(usuario),
              usuario[0] == 'S' ? Entorno::clave() : QString::fromLatin1(ErpPrueba::kVendedor.clave));
        ASSERT_EQ(r.cuantos(), 1) << usuario << r.textos().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("No se pudo abrir la base de datos del sistema del ERP")))
            << r.ultimo().texto.toStdString();
        EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("Metadatos.fdb")));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    // The terminator was never called, so the failures did not end the program.
    EXPECT_EQ(terminado, 0);
    // De vuelta en su lugar, el mismo diálogo entra
    QFile::rename(movido, s_erp->metadatos);
    r.limpia();
    entra(d, QStringLiteral("SYSDBA"), Entorno::clave());
    EXPECT_EQ(d.result(), QDialog::Accepted) << r.textos().join(QLatin1Char('|')).toStdString();
    // The list shows the long company name, while eligeEmpresa matches the short name kept in the
    // item data.
    EXPECT_TRUE(mostradas.contains(QStringLiteral("Ferretería Demo, S.A. de C.V.")))
        << mostradas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s.Empresa, QStringLiteral("Ferreteria_Demo"));
}

TEST_F(Conecta, PerfilSinDireccionNoSeIntenta)
{
    // Sustituto del registro: un perfil sin "Directorio de datos"
    const QString ini = m_tmp.path() + QStringLiteral("/Registro.ini");
    // With the common XML gone, profiles come from the ini substitute. Its profile Roto has no
    // data folder, and the remembered user is CAJERO on Roto.
    QFile::remove(m_comun);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsip\\Conexiones\\Roto]\r\n"
                           "Protocolo=0\r\n"
                           "[HKEY_CURRENT_USER\\Software\\Microsip\\Barra Microsip]\r\n"
                           "Usuario=CAJERO\r\nConexión=Roto\r\n")
                .toUtf8());
    f.close();
    Respondedor r;
    Sesion s;
    s.ponTerminador([] {});
    TfConecta d(s, fuente());
    d.show();
    ASSERT_EQ(d.cbConexion()->count(), 1);
    EXPECT_EQ(d.eUsuario()->text(), QStringLiteral("CAJERO"));
    d.eClave()->setText(QStringLiteral("x"));
    // The single message names the profile, and the configuration database is never connected.
    d.bAceptar()->click();
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("Roto"))) << r.ultimo().texto.toStdString();
    EXPECT_FALSE(s.fbConfig.conectada());
    EXPECT_TRUE(d.isVisible());
}

TEST_F(Conecta, VersionDelErpYEsquema)
{
    Respondedor r;
    QString error;
    SesionPrueba::Opciones op;
    op.empresa = 1;
    op.esquema = false;
    // Opens company 1, where the schema is still missing, so the version check runs first.
    auto s = SesionPrueba::abre(*s_erp, op, &error);
    ASSERT_TRUE(s) << error.toStdString();
    int terminado = 0;
    s->ponTerminador([&] { ++terminado; });

    // Versión del ERP: 72099 pasa, 72100 no
    auto ponVersion = [&](const char *v) {
        Consulta q(s->fbMetadatos, s->fbMetaTrans);
        q.ponActualizacion(true);
        q.setSql(QStringLiteral("update versiones_sis set version_sis=:v where version_sis=(select max(version_sis) "
                                "from versiones_sis where sistema_id=1)"));
        q.asigna(QStringLiteral("v"), QString::fromLatin1(v));
        q.ejecuta();
    };
    ponVersion("72099");
    EXPECT_TRUE(s->VersionErpValida());
    // By these expectations 72099 reads as 7.20.99, 72100 as 7.21.0 and 72001 as 7.20.1.
    EXPECT_EQ(s->VersionErp, QStringLiteral("7.20.99"));
    ponVersion("72100");
    EXPECT_FALSE(s->VersionErpValida());
    EXPECT_FALSE(s->VerificaBD(true)); // aun callado avisa y termina
    // Even the silent check showed its message and called the terminator once.
    EXPECT_EQ(terminado, 1);
    EXPECT_EQ(r.ultimo().texto,
              QStringLiteral("Etiquetas Tolvanas 2024 no es compatible con la versión de Microsip 7.21.0"));
    ponVersion("72001");
    // The comma operator calls VersionErpValida for the VersionErp it sets, then compares that
    // string.
    EXPECT_EQ((s->VersionErpValida(), s->VersionErp), QStringLiteral("7.20.1"));
    // Sin el renglón de "Microsip - Administración": versión 0, soportada
    auto ponNombre = [&](const QString &de, const QString &a) {
        Consulta q(s->fbMetadatos, s->fbMetaTrans);
        q.ponActualizacion(true);
        q.setSql(QStringLiteral("update sistemas set nombre=:a where nombre=:de"));
        q.asigna(QStringLiteral("a"), a);
        q.asigna(QStringLiteral("de"), de);
        q.ejecuta();
    };
    // Renaming the row makes the version lookup find nothing, which reads as 0.00.0 and passes;
    // the next rename restores it.
    ponNombre(QStringLiteral("Microsip - Administración"), QStringLiteral("Otro sistema"));
    EXPECT_TRUE(s->VersionErpValida());
    EXPECT_EQ(s->VersionErp, QStringLiteral("0.00.0"));
    ponNombre(QStringLiteral("Otro sistema"), QStringLiteral("Microsip - Administración"));

    // Esquema: falta, 000023, 000024, 000025
    r.limpia();
    // A missing schema fails silently when asked to be quiet and with a message otherwise; neither
    // case terminates.
    EXPECT_FALSE(s->VerificaBD(true));
    EXPECT_TRUE(r.textos().isEmpty());
    EXPECT_FALSE(s->VerificaBD(false));
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Es necesario actualizar la base de datos para continuar"));
    EXPECT_FALSE(s->ExisteTabla(QStringLiteral("tlv_registro")));

    ASSERT_EQ(SesionPrueba::instalaEsquema(s_erp->empresaBd(1)), QString());
    // The surrounding blanks show that ExisteTabla trims the table name.
    EXPECT_TRUE(s->ExisteTabla(QStringLiteral(" tlv_registro ")));
    struct Caso { const char *version; bool ok; const char *aviso; };
    // Version 23 is too old and 25 too new; only 24 passes and shows no message.
    const Caso casos[] = {
        {"000023", false, "Es necesario actualizar la base de datos para continuar"},
        {"000025", false, "La base de datos no es compatible, debe actualizar el sistema Tolvani"},
        {"000024", true, ""},
    };
    for (const Caso &c : casos) {
        r.limpia();
        QString v = QString::fromLatin1(c.version);
        // Each case writes the Etiquetas_DB registry value and then runs the non-silent check.
        s->registro().ValorRegistro({}, {}, {}, QStringLiteral("Etiquetas_DB"), v, false);
        EXPECT_EQ(s->VerificaBD(false), c.ok) << c.version;
        EXPECT_EQ(r.textos().join(QString()), QString::fromUtf8(c.aviso)) << c.version;
    }
    // Still 1: none of the schema failures called the terminator.
    EXPECT_EQ(terminado, 1);
}

TEST_F(Conecta, UsuarioConElRolLeeYEscribeLasTablasPropias)
{
    QString error;
    SesionPrueba::Opciones op;
    op.usuario = QString::fromLatin1(ErpPrueba::kVendedor.nombre);
    op.clave = QString::fromLatin1(ErpPrueba::kVendedor.clave);
    op.esquema = false; // ya instalado en la primera empresa
    auto s = SesionPrueba::abre(*s_erp, op, &error);
    ASSERT_TRUE(s) << error.toStdString();
    // Connections made through SesionPrueba for this user carry this role.
    EXPECT_EQ(s->fbDatabase.rol(), QStringLiteral("USUARIO_MICROSIP"));
    EXPECT_TRUE(s->VerificaBD(true));

    s->registro().escribe(QStringLiteral("Etiquetas"), QStringLiteral("PruebaRol"), QStringLiteral("S"));
    EXPECT_EQ(s->ajuste(QStringLiteral("PruebaRol")), QStringLiteral("S"));

    Consulta q(s->fbDatabase, s->fbUpdateTrans);
    q.ponActualizacion(true);
    // Module 90 lies within the range the editor handles.
    q.setSql(QStringLiteral("insert into tlv_permisos (modulo, usuario, acceso) values (90, 'VENDEDOR', 8)"));
    q.ejecuta();
    q.setSql(QStringLiteral("select acceso from tlv_permisos where modulo=90 and usuario='VENDEDOR'"));
    q.ejecuta();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.campo(0).entero(), 8);
    q.cierra();
    q.setSql(QStringLiteral("delete from tlv_permisos where usuario='VENDEDOR'"));
    q.ejecuta();
    // One deleted row shows that the insert was stored and visible in the same transaction.
    EXPECT_EQ(q.filasAfectadas(), 1);

    // Sin el rol, la misma lectura se niega
    Conexion sinRol(s_erp->empresaBd(0), op.usuario, op.clave);
    sinRol.conecta();
    Transaccion t(sinRol);
    Consulta n(sinRol, t);
    n.setSql(QStringLiteral("select count(*) from tlv_registro"));
    EXPECT_THROW(n.ejecuta(), ErrorFb);
}

// Cada sesión posee su módulo de datos, sobre su propia base; al desconectarse lo deja sin base
TEST(SesionDatos, LaSesionPoseeSuModuloDeDatos)
{
    Sesion s;
    Tfdatos &datos = s.datos();
    // Repeated calls return the same object; each Sesion has its own.
    EXPECT_EQ(&s.datos(), &datos); // el mismo en cada llamada
    EXPECT_TRUE(datos.tieneBase());
    Sesion otra;
    EXPECT_NE(&otra.datos(), &datos);
    // After disconnecting, this session's data module has no base, while the other session's is
    // untouched.
    s.desconectaTodo();
    EXPECT_FALSE(datos.tieneBase());
    EXPECT_TRUE(otra.datos().tieneBase());
}
