// Permisos: carga, cinta, apertura de módulos, refresco y autorización de otro usuario
// (TfAcceso) contra el servidor, con filas de tlv_permisos puestas como SYSDBA.
#include "Entorno.h"
#include "ErpPrueba.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include "app/Acceso.h"
#include "app/Cinta.h"
#include "app/MForm.h"
#include "app/Main.h"
#include "app/Permisos.h"
#include "common/Dialogos.h"
#include "db/Registro.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Function-local static, so the ERP environment is created on the first call and the same object
// is shared by every test in this file; crea() may fail, and SetUpTestSuite checks ok before
// anything uses it.
ErpPrueba::Erp &erp()
{
    static ErpPrueba::Erp e = ErpPrueba::crea();
    return e;
}

// Pone (o quita con acceso < 0) la fila de permisos de un usuario, como SYSDBA
void PonPermiso(const QString &usuario, int modulo, qint64 acceso)
{
    // Uses its own connection and transaction, committed at the end, so the row is already visible
    // to a session opened afterwards or to a later RefrescaPermisos call.
    Conexion c(erp().empresaBd(0), Entorno::usuario(), Entorno::clave());
    c.conecta();
    Transaccion t(c);
    Consulta q(c, t);
    // A negative acceso deletes the (usuario, modulo) row, while 0 still writes a row with no
    // bits, as the test for module 92 does.
    if (acceso < 0) {
        q.setSql(QStringLiteral("delete from tlv_permisos where usuario=:u and modulo=:m"));
    } else {
        // "update or insert ... matching" overwrites an existing (modulo, usuario) row instead of
        // failing on a duplicate, so tests can call this repeatedly with new values.
        q.setSql(QStringLiteral("update or insert into tlv_permisos (modulo, usuario, acceso) "
                                "values (:m, :u, :a) matching (modulo, usuario)"));
        // Only the insert branch binds :a, because the delete statement has no such parameter.
        q.asigna(QStringLiteral("a"), acceso);
    }
    q.asigna(QStringLiteral("u"), usuario);
    q.asigna(QStringLiteral("m"), modulo);
    q.ejecuta();
    t.confirma();
}

class Permisos : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static QTemporaryDir lives until the program ends, so XDG_CONFIG_HOME keeps pointing
        // at an existing throwaway directory for every test in the suite.
        static QTemporaryDir xdg;
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        // Stops before installing the schema when the environment could not be created, and prints
        // its error.
        ASSERT_TRUE(erp().ok) << erp().error.toStdString();
        // El esquema propio, una vez
        ASSERT_EQ(SesionPrueba::instalaEsquema(erp().empresaBd(0), erp().configBd()), QString());
    }

    // Ventana principal con la sesión del usuario dado, tras el inicio de sesión
    void entra(const ErpPrueba::UsuarioDemo &u) { entra(QString::fromLatin1(u.nombre), QString::fromLatin1(u.clave)); }
    void entra(const QString &usuario = {}, const QString &clave = {})
    {
        SesionPrueba::Opciones op;
        op.usuario = usuario;
        op.clave = clave;
        // The schema was installed once in SetUpTestSuite, so each login skips it.
        op.esquema = false;
        QString error;
        sesion = SesionPrueba::abre(erp(), op, &error);
        ASSERT_TRUE(sesion) << error.toStdString();
        main = std::make_unique<TfMain>(sesion.get());
        main->ponAccesoAutomatico(false);
        // The connector lambda reports success for any session and parent without using them.
        main->ponConector([](Sesion &, QWidget *) { return true; });
        ASSERT_TRUE(main->Acceso());
        sesion->registro().escribe(QStringLiteral("Etiquetas"), QStringLiteral("Rol_clave_etiquetas"),
                                   QStringLiteral("1"));
    }

    // Keeps ribbon order, so tests compare exact ordered lists such as {"Imprimir etiquetas",
    // "Acerca de"}.
    QStringList habilitados() const
    {
        QStringList r;
        for (QToolButton *b : main->Cinta()->botones())
            if (b->isEnabled())
                r << b->text();
        return r;
    }

    void TearDown() override
    {
        // TfMain was constructed with the raw sesion pointer, so it is destroyed before the
        // session it uses.
        main.reset();
        sesion.reset();
    }

    std::unique_ptr<Sesion> sesion;
    std::unique_ptr<TfMain> main;
};

} // namespace

TEST_F(Permisos, UsuarioSinFilasSoloTieneAcercaDe)
{
    entra(ErpPrueba::kConsulta);
    // For a user without tlv_permisos rows every module from 1 to 191 must be 0; entry 0 is
    // checked apart because it is 1 for everyone.
    for (int m = 1; m < 192; ++m)
        ASSERT_EQ(sesion->Permisos[std::size_t(m)], 0u) << m;
    EXPECT_EQ(sesion->Permisos[0], 1u);
    EXPECT_EQ(habilitados(), QStringList{QStringLiteral("Acerca de")});
    EXPECT_FALSE(main->bBaseDatos()->isEnabled());
    // Cada botón deshabilitado dice qué falta y quién lo concede
    EXPECT_EQ(main->bBaseDatos()->toolTip(), QStringLiteral("Sólo el administrador (SYSDBA) puede actualizar la base de datos."));
    EXPECT_EQ(main->botonModulo(10)->toolTip(),
              QStringLiteral("Sin permiso para \"Configuración\". El administrador (SYSDBA) lo concede en Sistema, Permisos."));

    // Both refused openings show the same warning, so r holds two equal texts and no window is
    // added.
    Respondedor r;
    main->VentanaModulo(90);
    main->AbreModulo(91);
    EXPECT_TRUE(main->ventanas().isEmpty());
    EXPECT_EQ(r.textos(), QStringList(2, QStringLiteral("No tiene permisos para acceder a esta ventana")));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Aviso del sistema"));
}

TEST_F(Permisos, AdministradorTieneTodo)
{
    entra();
    // The user from entra() with no arguments gets 65535 in every module except 0, which stays 1
    // as for any other user.
    for (int m = 0; m < 192; ++m)
        ASSERT_EQ(sesion->Permisos[std::size_t(m)], m == 0 ? 1u : 65535u) << m;
    EXPECT_EQ(habilitados().size(), main->Cinta()->botones().size());
    EXPECT_TRUE(main->bBaseDatos()->isEnabled());
}

TEST_F(Permisos, UnBitBastaParaAbrirElModulo)
{
    // Module 90 has bit 8 only, 92 has a row with no bits and stays disabled, and module 500 is
    // beyond the table.
    PonPermiso(QStringLiteral("CAJERO"), 90, 8);
    PonPermiso(QStringLiteral("CAJERO"), 92, 0);
    PonPermiso(QStringLiteral("CAJERO"), 500, 7); // fuera de la tabla: se ignora
    entra(ErpPrueba::kCajero);
    EXPECT_EQ(sesion->Permisos[90], 8u);
    EXPECT_EQ(habilitados(), (QStringList{QStringLiteral("Imprimir etiquetas"), QStringLiteral("Acerca de")}));
    Respondedor r;
    main->botonModulo(90)->click();
    ASSERT_TRUE(main->CurrentForm());
    // The form takes the module's access value when it opens, here 8.
    EXPECT_EQ(main->CurrentForm()->Acceso, 8u);
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();

    // El editor de permisos guarda: la cinta cambia, la ventana abierta conserva su copia
    PonPermiso(QStringLiteral("CAJERO"), 90, 1);
    PonPermiso(QStringLiteral("CAJERO"), 91, 2);
    // After the refresh, 90 drops to 1 and 91 gains 2, which enables "Subir a colectora", while
    // the open form still reports 8.
    RefrescaPermisos(*sesion);
    EXPECT_EQ(sesion->Permisos[90], 1u);
    EXPECT_EQ(habilitados(), (QStringList{QStringLiteral("Imprimir etiquetas"), QStringLiteral("Subir a colectora"),
                                          QStringLiteral("Acerca de")}));
    EXPECT_EQ(main->CurrentForm()->Acceso, 8u);
    // Una fila borrada no quita lo ya cargado
    PonPermiso(QStringLiteral("CAJERO"), 91, -1);
    RefrescaPermisos(*sesion);
    EXPECT_EQ(sesion->Permisos[91], 2u);
    // The rows live in a database shared by the whole suite, so they are removed to let other
    // tests start without them.
    PonPermiso(QStringLiteral("CAJERO"), 90, -1);
    PonPermiso(QStringLiteral("CAJERO"), 92, -1);
    PonPermiso(QStringLiteral("CAJERO"), 500, -1);
}

TEST_F(Permisos, TienePermisoSinPreguntarConTodosLosBits)
{
    entra(ErpPrueba::kCajero);
    // Writes the in-memory table directly (bits 1 and 2) without touching tlv_permisos.
    sesion->Permisos[92] = 3;
    Respondedor r;
    GuionDialogos guion;
    // Masks 2 and 3 are both fully contained in 3, so no message appears; mask 4 is not, which
    // triggers the question below.
    EXPECT_TRUE(TienePermiso(*sesion, 92, 2, QStringLiteral("hacer un cambio de precios nuevo")));
    EXPECT_TRUE(TienePermiso(*sesion, 92, 3, QStringLiteral("x")));
    EXPECT_EQ(r.cuantos(), 0);
    // No: se niega sin pedir usuario
    r.responde(IDNO);
    EXPECT_FALSE(TienePermiso(*sesion, 92, 4, QStringLiteral("aplicar")));
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("No tiene permisos para aplicar\r¿Desea que otro usuario lo autorice?"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Permisos"));
    EXPECT_EQ(r.ultimo().flags, MsjPreguntaNo);
    // Answering No skips the TfAcceso dialog entirely, so the script never runs.
    EXPECT_EQ(guion.ejecutados(), 0);
}

TEST_F(Permisos, AutorizacionDeOtroUsuario)
{
    PonPermiso(QStringLiteral("SUPERVISOR"), 92, 3);
    PonPermiso(QStringLiteral("VENDEDOR"), 92, 1);
    entra(ErpPrueba::kCajero);
    sesion->Permisos[92] = 1;

    struct Caso
    {
        const char *nombre;
        QString usuario;
        QString clave;
        bool autoriza;
        QStringList avisos; // después de la pregunta
    };
    // The caller has 1 and asks for mask 2; SUPERVISOR has 3, and 3 & 2 = 2 authorizes, VENDEDOR
    // has 1, and 1 & 2 = 0 refuses, and CONSULTA has no row at all.
    const Caso casos[] = {
        {"sysdba", QStringLiteral("sysdba"), Entorno::clave(), true, {}},
        {"comparte un bit", QStringLiteral("supervisor"), QStringLiteral("super123"), true, {}},
        {"sin el bit",
         QStringLiteral("VENDEDOR"),
         QStringLiteral("vendedor123"),
         false,
         {QStringLiteral("El usuario seleccionado no tiene acceso")}},
        {"sin fila",
         QStringLiteral("CONSULTA"),
         QStringLiteral("consulta123"),
         false,
         {QStringLiteral("El usuario seleccionado no tiene acceso")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        // Answers Yes to the question, so the TfAcceso dialog opens in each case.
        Respondedor r(IDYES);
        GuionDialogos guion;
        QString usuarioEscrito;
        guion.agrega<TfAcceso>([&](TfAcceso &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Acceso al sistema"));
            d.eUsuario()->setText(c.usuario);
            // setText does not emit textEdited, so the signal is emitted by hand to run the
            // dialog's handling of typed text, which upper-cases the user checked below.
            Q_EMIT d.eUsuario()->textEdited(c.usuario);
            usuarioEscrito = d.eUsuario()->text();
            d.eClave()->setText(c.clave);
            d.bAceptar()->click();
            return d.result();
        });
        EXPECT_EQ(TienePermiso(*sesion, 92, 2, QStringLiteral("hacer un cambio de precios nuevo")), c.autoriza);
        EXPECT_EQ(guion.ejecutados(), 1);
        EXPECT_TRUE(guion.errores().isEmpty());
        EXPECT_EQ(usuarioEscrito, c.usuario.toUpper());
        QStringList esperados{QStringLiteral(
            "No tiene permisos para hacer un cambio de precios nuevo\r¿Desea que otro usuario lo autorice?")};
        esperados += c.avisos;
        EXPECT_EQ(r.textos(), esperados);
    }
    // La sesión sigue conectada como quien entró
    EXPECT_EQ(sesion->UsuarioActual, QStringLiteral("CAJERO"));
    PonPermiso(QStringLiteral("SUPERVISOR"), 92, -1);
    PonPermiso(QStringLiteral("VENDEDOR"), 92, -1);
}

TEST_F(Permisos, ClaveEquivocadaDejaLaVentanaAbierta)
{
    entra(ErpPrueba::kCajero);
    Respondedor r;
    GuionDialogos guion;
    bool abierta = false;
    guion.agrega<TfAcceso>([&](TfAcceso &d) {
        d.eUsuario()->setText(QStringLiteral("SUPERVISOR"));
        d.eClave()->setText(QStringLiteral("otra"));
        d.bAceptar()->click();
        // With a wrong password the dialog has no result and no connection, so it is still open
        // when the script cancels it.
        abierta = d.result() == 0 && !d.conectado();
        // Sigue abierta: el usuario cancela
        d.bCancelar()->click();
        return d.result();
    });
    // Cancelling after the failed login makes Autoriza return false, and the only message is the
    // login error.
    EXPECT_FALSE(Autoriza(*sesion, 92, 2, false));
    EXPECT_TRUE(abierta);
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral("El nombre de usuario o contraseña no es válido")});
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Error de datos"));
}

TEST_F(Permisos, SoloSysdbaFijaElUsuario)
{
    entra(ErpPrueba::kCajero);
    Respondedor r;
    GuionDialogos guion;
    guion.agrega<TfAcceso>([&](TfAcceso &d) {
        // With the last argument true, the user field is filled with SYSDBA and cannot be edited,
        // so only the password is typed; mask 256 is then granted.
        EXPECT_EQ(d.eUsuario()->text(), QStringLiteral("SYSDBA"));
        EXPECT_TRUE(d.eUsuario()->isReadOnly());
        d.eClave()->setText(Entorno::clave());
        d.bAceptar()->click();
        return d.result();
    });
    EXPECT_TRUE(Autoriza(*sesion, 92, 256, true));
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
}
