// Ventana principal: módulos, franja del título, teclado, generadores, inicio de sesión
// y captura de la ventana, contra el ERP de prueba en el servidor.
#include "Entorno.h"
#include "ErpPrueba.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SesionPrueba.h"

#include "app/Aplicacion.h"
#include "app/Cinta.h"
#include "app/DrawingPanel.h"
#include "app/MForm.h"
#include "app/Main.h"
#include "app/Modulos.h"
#include "app/Permisos.h"
#include "app/presentacion.h"
#include "common/Dialogos.h"
#include "common/Version.h"
#include "db/Registro.h"
#include "db/fbError.h"
#include "labels/col_Cenefa.h"
#include "platform/ArchivoIni.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Function-local static: the test ERP is created on the first call and then shared by every test
// in the program. Whether it succeeded is checked once, in SetUpTestSuite, through its ok and
// error fields.
ErpPrueba::Erp &erp()
{
    static ErpPrueba::Erp e = ErpPrueba::crea();
    return e;
}

// Fixture for tests against the test ERP. Each test gets a fresh Sesion and TfMain, either through
// abre() or built by hand, and TearDown releases both.
class VentanaPrincipal : public ::testing::Test
{
protected:
    // Runs once per suite, before any of its tests. The QTemporaryDir is static so its directory
    // outlives this function. XDG_CONFIG_HOME is set before any window or settings file is opened.
    // The suite stops here if the ERP could not be built, reporting its error text.
    static void SetUpTestSuite()
    {
        // El archivo etiquetas.ini de las pruebas va a una carpeta temporal
        static QTemporaryDir xdg;
        qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
        ASSERT_TRUE(erp().ok) << erp().error.toStdString();
    }

    // Sesión del ERP y ventana principal con el inicio de sesión hecho (sin diálogo)
    void abre(const SesionPrueba::Opciones &op = {})
    {
        QString error;
        sesion = SesionPrueba::abre(erp(), op, &error);
        ASSERT_TRUE(sesion) << error.toStdString();
        // The main window keeps a raw pointer to the session, so the session must outlive it;
        // TearDown destroys them in that order.
        main = std::make_unique<TfMain>(sesion.get());
        // With automatic login off, showing or activating the window does not start the login (see
        // PrimeraActivacionIniciaSesion), so the login happens only through the explicit Acceso
        // call below.
        main->ponAccesoAutomatico(false);
        // The connector stands in for the connection dialog. Returning true accepts it;
        // InicioDeSesion shows that returning false makes Acceso fail and ends the session.
        main->ponConector([](Sesion &, QWidget *) { return true; });
        ASSERT_TRUE(main->Acceso());
    }

    void ajuste(const QString &nombre, const QString &valor)
    {
        // Writes into the "Etiquetas" section of the session's registry. The tests use it for
        // Rol_clave_etiquetas and FolioCambioPrecios, which decide whether modules 90 and 92 open
        // or show a notice.
        sesion->registro().escribe(QStringLiteral("Etiquetas"), nombre, valor);
    }

    void TearDown() override
    {
        // Main window first, then session, because TfMain holds a pointer into the session.
        main.reset();
        sesion.reset();
    }

    std::unique_ptr<Sesion> sesion;
    std::unique_ptr<TfMain> main;
};

// Ventana de módulo de prueba con botones de teclas de función
class VentanaTeclas : public TMForm
{
public:
    // Each button's "Tag" property is the negative of its function key number: -10 for F10, -5 for
    // F5. The keyboard test expects a released key to reach the button with that tag. F5 starts
    // disabled to check that a disabled button is not pressed.
    VentanaTeclas()
    {
        setWindowTitle(QStringLiteral("Teclas"));
        f10 = new QPushButton(QStringLiteral("F10"), this);
        f10->setProperty("Tag", -10);
        f5 = new QPushButton(QStringLiteral("F5"), this);
        f5->setProperty("Tag", -5);
        f5->setEnabled(false);
        texto = new QLineEdit(this);
        connect(f10, &QPushButton::clicked, this, [this] { ++pulsadosF10; });
        connect(f5, &QPushButton::clicked, this, [this] { ++pulsadosF5; });
        // Inicializa runs last, after the buttons and the line edit exist as children.
        Inicializa();
    }
    QPushButton *f10;
    QPushButton *f5;
    QLineEdit *texto;
    // Counters incremented by the clicked handlers; the tests read them to count how many times
    // each key reached its button.
    int pulsadosF10 = 0;
    int pulsadosF5 = 0;
};

// Suelta una tecla sobre un control, con su propia marca de tiempo como las del teclado
void suelta(QWidget *w, Qt::Key tecla)
{
    // Static and pre-incremented, so each call gets a larger timestamp than the last. Two separate
    // releases therefore never carry the same timestamp. sendEvent delivers the event
    // synchronously before returning.
    static quint64 marca = 1000;
    QKeyEvent e(QEvent::KeyRelease, tecla, Qt::NoModifier);
    e.setTimestamp(++marca);
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST_F(VentanaPrincipal, AbrirYCerrarModulos)
{
    abre();
    // A role is set so that opening module 90 does not raise the missing-role notice tested in
    // AvisosAlAbrirEtiquetasYCambioDePrecios.
    ajuste(QStringLiteral("Rol_clave_etiquetas"), QStringLiteral("1"));
    // Captures the message boxes shown during the test; the last line checks that none appeared.
    Respondedor r;
    TfMain &m = *main;
    QToolButton *etiquetas = m.botonModulo(90);
    ASSERT_TRUE(etiquetas);
    EXPECT_EQ(etiquetas->text(), QStringLiteral("Imprimir etiquetas"));
    EXPECT_TRUE(m.bCerrar()->isHidden());

    // Dos clics: una sola ventana, incrustada en pParent, con el título en la franja
    etiquetas->click();
    TMForm *w90 = m.CurrentForm();
    ASSERT_TRUE(w90);
    etiquetas->click();
    EXPECT_EQ(m.ventanas().size(), 1);
    EXPECT_EQ(m.CurrentForm(), w90);
    EXPECT_EQ(w90->parentWidget(), m.pParent());
    EXPECT_EQ(w90->Tag, 90);
    // 65535 is the permission value the test session holds for module 90 (compare Permisos[90] in
    // InicioDeSesion), copied into the form.
    EXPECT_EQ(w90->Acceso, 65535u);
    EXPECT_EQ(m.Modulo()->text(), QStringLiteral("Imprimir etiquetas"));
    EXPECT_FALSE(m.bCerrar()->isHidden());

    // Otro módulo pasa al frente; volver a pedir el primero lo trae sin crear otro
    m.botonModulo(91)->click();
    TMForm *w91 = m.CurrentForm();
    ASSERT_TRUE(w91 && w91 != w90);
    EXPECT_EQ(m.Modulo()->text(), QStringLiteral("Archivo de artículos"));
    etiquetas->click();
    EXPECT_EQ(m.CurrentForm(), w90);
    EXPECT_EQ(m.Modulo()->text(), QStringLiteral("Imprimir etiquetas"));
    EXPECT_EQ(m.ventanas().size(), 2);

    // Cerrar una de dos: tras el temporizador se muestra la otra
    QPointer<TMForm> cerrada = w90;
    m.bCerrar()->click();
    // The key list drops the closed form at once, while the timer that shows the remaining one is
    // still pending.
    EXPECT_EQ(m.clavesVentanas(), QStringList{QStringLiteral("TMForm91")});
    EXPECT_TRUE(m.tForma().isActive());
    QTRY_VERIFY(!m.tForma().isActive());
    QTRY_VERIFY(cerrada.isNull());
    EXPECT_EQ(m.CurrentForm(), w91);
    EXPECT_EQ(m.Modulo()->text(), QStringLiteral("Archivo de artículos"));
    EXPECT_FALSE(m.bCerrar()->isHidden());

    // Cerrar la única: sin botón de cerrar y sin título
    m.bCerrar()->click();
    QTRY_VERIFY(!m.tForma().isActive());
    EXPECT_EQ(m.CurrentForm(), nullptr);
    EXPECT_TRUE(m.bCerrar()->isHidden());
    EXPECT_EQ(m.Modulo()->text(), QString());
    EXPECT_TRUE(m.ventanas().isEmpty());

    // CierraModulo libera por clave; una clave desconocida no hace nada
    m.AbreModulo(10);
    m.CierraModulo(QStringLiteral("NoExiste"));
    EXPECT_EQ(m.ventanas().size(), 1);
    QPointer<TMForm> w10 = m.CurrentForm();
    m.CierraModulo(QStringLiteral("TMForm10"));
    EXPECT_TRUE(w10.isNull());
    EXPECT_TRUE(m.ventanas().isEmpty());
    QTRY_VERIFY(m.bCerrar()->isHidden());
    EXPECT_TRUE(r.mensajes().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();
}

TEST_F(VentanaPrincipal, VentanaQueFallaAlCrearse)
{
    abre();
    Respondedor r;
    // The factory for module 91 is replaced by one that throws. Registration is removed right
    // after the call, before the asserts, so a failed assert never leaves it in place for later
    // tests.
    RegistraModulo(91, QStringLiteral("TfFalla"), [](Sesion &) -> TMForm * { throw std::runtime_error("sin recursos"); });
    main->AbreModulo(91);
    QuitaRegistroModulo(91);
    ASSERT_EQ(r.cuantos(), 1);
    // The message joins a fixed prefix and the exception's what() text with "\r".
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Ocurrio un error al crear la ventana\rsin recursos"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Error"));
    EXPECT_TRUE(main->ventanas().isEmpty());
    EXPECT_TRUE(main->clavesVentanas().isEmpty());
    EXPECT_EQ(main->CurrentForm(), nullptr);
    // La lista quedó bien: el módulo abre después con su ventana
    main->AbreModulo(91);
    EXPECT_EQ(main->clavesVentanas(), QStringList{QStringLiteral("TMForm91")});
    EXPECT_EQ(r.cuantos(), 1);
}

TEST_F(VentanaPrincipal, AvisosAlAbrirEtiquetasYCambioDePrecios)
{
    abre();
    // Every question is answered No, so the offer to open the configuration is declined.
    Respondedor r(IDNO); // no abre la configuración
    ArchivoIni ini(RutaIni());
    // The folio is cleared both in the local ini file and in the session registry, and the role in
    // the registry. Each of the following notices needs its setting missing from both places.
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"), QString());
    ajuste(QStringLiteral("FolioCambioPrecios"), QString());
    ajuste(QStringLiteral("Rol_clave_etiquetas"), QString());
    // Suffix added to the notice only when the user may open the configuration (module 10). It is
    // missing once Permisos[10] is 0 below.
    const QString ofrece = QStringLiteral("\r\r¿Desea abrir la Configuración para indicarlo?");

    // Quien puede usar la configuración: el aviso tal cual y la oferta de abrirla
    main->AbreModulo(90);
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Seleccione un rol para la clave de las etiquetas.") + ofrece);
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Aviso del sistema"));
    EXPECT_EQ(r.ultimo().flags, MsjPregunta);

    // Module 92 checks the folio before the role: with neither set it reports the folio, and once
    // a folio is set it reports the role.
    main->AbreModulo(92);
    ASSERT_EQ(r.cuantos(), 2);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Es necesario configurar un folio para los cambios de precio.") + ofrece);
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Configuración"));
    // Con folio pero sin rol: el aviso del rol
    ajuste(QStringLiteral("FolioCambioPrecios"), QStringLiteral("CP"));
    main->AbreModulo(92);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Seleccione un rol para la clave de las etiquetas.") + ofrece);
    EXPECT_TRUE(main->ventanas().isEmpty());

    // Sin derecho a la configuración: sólo el aviso
    const quint32 antes = sesion->Permisos[10];
    // Permission for module 10 is removed to take the plain information path, then restored for
    // the rest of the test.
    sesion->Permisos[10] = 0;
    main->AbreModulo(90);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Seleccione un rol para la clave de las etiquetas."));
    EXPECT_EQ(r.ultimo().flags, MsjInformacion);
    sesion->Permisos[10] = antes;

    // Sí: la configuración abre en la pestaña del campo que falta, con el foco en él
    RegistraModulo(10, QStringLiteral("ConfigPrueba"), [](Sesion &) {
        auto *w = new TMForm;
        auto *paginas = new QTabWidget(w);
        paginas->addTab(new QLineEdit(paginas), QStringLiteral("General"));
        auto *rol = new QLineEdit(paginas);
        rol->setObjectName(QStringLiteral("vRol"));
        paginas->addTab(rol, QStringLiteral("Etiquetas adicional"));
        return w;
    });
    r.responde(IDYES);
    main->AbreModulo(90);
    QuitaRegistroModulo(10);
    // The configuration form is looked up by its registered name, "ConfigPrueba", not by
    // "TMForm10".
    TMForm *conf = main->ventana(QStringLiteral("ConfigPrueba"));
    ASSERT_TRUE(conf);
    auto *paginas = conf->findChild<QTabWidget *>();
    EXPECT_EQ(paginas->currentIndex(), 1);
    ASSERT_TRUE(conf->focusWidget());
    EXPECT_EQ(conf->focusWidget()->objectName(), QStringLiteral("vRol"));
    main->CierraModulo(QStringLiteral("ConfigPrueba"));
    r.limpia();

    // El folio del archivo local basta; con el rol, ambas abren
    ajuste(QStringLiteral("FolioCambioPrecios"), QString());
    // The folio is now only in the local ini file, with the registry value empty. Both modules
    // open without messages, so the ini value alone is enough.
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"), QStringLiteral("CP"));
    ajuste(QStringLiteral("Rol_clave_etiquetas"), QStringLiteral("1"));
    r.limpia();
    main->AbreModulo(92);
    main->AbreModulo(90);
    EXPECT_EQ(main->clavesVentanas(), (QStringList{QStringLiteral("TMForm92"), QStringLiteral("TMForm90")}));
    EXPECT_EQ(r.cuantos(), 0);
    // Un número que no es de un módulo no abre nada
    main->AbreModulo(55);
    EXPECT_EQ(main->ventanas().size(), 2);
    // The local folio is cleared again so later tests start without it.
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"), QString());
}

TEST_F(VentanaPrincipal, AdministradorSinEsquemaAbreBaseDeDatos)
{
    // La segunda empresa no tiene el esquema propio
    SesionPrueba::Opciones op;
    // Company 1 is opened without its own schema, the state in which an administrator is sent to
    // the database script.
    op.empresa = 1;
    op.esquema = false;
    QString error;
    sesion = SesionPrueba::abre(erp(), op, &error);
    ASSERT_TRUE(sesion) << error.toStdString();
    main = std::make_unique<TfMain>(sesion.get());
    main->ponAccesoAutomatico(false);
    main->ponConector([](Sesion &, QWidget *) { return true; });
    // Respondedor and GuionDialogos are created before Acceso so they capture the notice and the
    // "Base de datos" dialog that Acceso raises.
    Respondedor r;
    GuionDialogos guion;
    ASSERT_TRUE(main->Acceso());
    // El aviso del esquema y, en seguida, la ventana "Base de datos"
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral("Es necesario actualizar la base de datos para continuar")});
    EXPECT_EQ(guion.clases(), QStringList{QStringLiteral("TfDBScript")});
    EXPECT_TRUE(main->bBaseDatos()->isEnabled());

    // Permisos antes del esquema
    r.limpia();
    // Opening Permissions directly gives its own message and runs no dialog; the executed count
    // stays at the single TfDBScript run.
    main->AbreModulo(2);
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral(
                              "Primero necesita actualizar la base de datos, puede hacerlo en la pestaña de Sistema")});
    EXPECT_EQ(guion.ejecutados(), 1);
    // Desde la cinta, la verificación del esquema lo detiene antes
    r.limpia();
    // From the ribbon button the schema check runs first and shows the generic update notice
    // instead of the Permissions message.
    main->botonModulo(2)->click();
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral("Es necesario actualizar la base de datos para continuar")});
    EXPECT_EQ(guion.ejecutados(), 1);
}

TEST_F(VentanaPrincipal, PermisosConEsquemaEsModal)
{
    abre();
    Respondedor r;
    GuionDialogos guion;
    // With a schema, Permissions runs as a modal dialog through GuionDialogos, so no embedded
    // window is added to the list.
    main->botonModulo(2)->click();
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(guion.titulos(), QStringList{QStringLiteral("Módulo de Seguridad")});
    EXPECT_TRUE(main->ventanas().isEmpty());
}

TEST_F(VentanaPrincipal, InicioDeSesion)
{
    QString error;
    sesion = SesionPrueba::abre(erp(), {}, &error);
    ASSERT_TRUE(sesion) << error.toStdString();
    // All permissions are zeroed so every ribbon button starts disabled, as before any login.
    sesion->Permisos.fill(0); // como antes de conectarse
    main = std::make_unique<TfMain>(sesion.get());
    main->ponAccesoAutomatico(false);
    EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Etiquetas Tolvanas v")));
    // Antes del inicio todo está deshabilitado, y la sugerencia dice qué falta y quién lo da
    for (QToolButton *b : main->Cinta()->botones())
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The tooltip of a button without permission names the module and says who grants it and
    // where.
    EXPECT_EQ(main->botonModulo(90)->toolTip(),
              QStringLiteral("Sin permiso para \"Imprimir etiquetas\". El administrador (SYSDBA) lo concede en "
                             "Sistema, Permisos."));

    // Cancelar el diálogo de conexión termina el programa
    main->ponConector([](Sesion &, QWidget *) { return false; });
    // A connector that returns false makes Acceso fail and marks the session as ended.
    EXPECT_FALSE(main->Acceso());
    EXPECT_TRUE(sesion->terminado());

    Sesion *vista = nullptr;
    main->ponConector([&](Sesion &s, QWidget *) {
        vista = &s;
        // The user id is set in lowercase; the asserts below show it is stored uppercased as the
        // current user and on the main window.
        s.userid = QStringLiteral("sysdba");
        return true;
    });
    Respondedor r;
    ASSERT_TRUE(main->Acceso());
    // The connector receives the same Sesion object the main window was built with.
    EXPECT_EQ(vista, sesion.get());
    EXPECT_EQ(sesion->UsuarioActual, QStringLiteral("SYSDBA"));
    EXPECT_EQ(main->Usuario, QStringLiteral("SYSDBA"));
    EXPECT_EQ(sesion->Permisos[90], 65535u);
    EXPECT_TRUE(sesion->fbUpdateTrans.activa());
    EXPECT_TRUE(sesion->fbViewTrans.activa());
    EXPECT_FALSE(sesion->NomEmp.isEmpty());
    // The company name from the session is copied into the background panel.
    EXPECT_EQ(main->pParent()->NomEmp(), sesion->NomEmp);
    for (QToolButton *b : main->Cinta()->botones())
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(main->botonModulo(90)->toolTip().startsWith(QStringLiteral("Sin permiso")));
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
}

TEST_F(VentanaPrincipal, ErrorDeBaseAlEntrarVuelveAlDialogo)
{
    QString error;
    sesion = SesionPrueba::abre(erp(), {}, &error);
    ASSERT_TRUE(sesion) << error.toStdString();
    main = std::make_unique<TfMain>(sesion.get());
    main->ponAccesoAutomatico(false);
    // Primera vez: Metadatos.fdb sin conectar, la revisión del esquema falla en la base
    int veces = 0;
    // The first call disconnects the metadata database, so the schema check inside Acceso fails
    // with a database error. Acceso then shows one error message and calls the connector again;
    // the second call cancels.
    main->ponConector([&](Sesion &s, QWidget *) {
        ++veces;
        if (veces > 1)
            return false; // el usuario cancela en el segundo diálogo
        s.userid = QStringLiteral("sysdba");
        s.fbMetadatos.desconecta();
        return true;
    });
    Respondedor r;
    int terminado = 0;
    // The terminator is replaced by a counter, so ending the session can be counted; it must run
    // exactly once.
    sesion->ponTerminador([&] { ++terminado; });
    EXPECT_FALSE(main->Acceso());
    EXPECT_EQ(veces, 2);
    ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Ocurrió un error en la base de datos al entrar")));
    EXPECT_EQ(r.ultimo().flags, MsjError);
    EXPECT_EQ(terminado, 1);
}

TEST(Aplicacion, ExcepcionEnUnEventoEsUnMensaje)
{
    Respondedor r;
    // Protegido returns the callable's own result when nothing is thrown.
    EXPECT_TRUE(TAplicacion::Protegido([] { return true; }));
    // A database error yields false and one message that begins with the database-error prefix and
    // ends with the error's text.
    EXPECT_FALSE(TAplicacion::Protegido([]() -> bool { throw ErrorFb(335544344, QStringLiteral("I/O error")); }));
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Ocurrió un error en la base de datos")));
    EXPECT_TRUE(r.ultimo().texto.endsWith(QStringLiteral("I/O error")));
    // Any other exception yields false and an "unexpected error" message titled "Aviso del
    // sistema".
    EXPECT_FALSE(TAplicacion::Protegido([]() -> bool { throw std::runtime_error("roto"); }));
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Ocurrió un error inesperado")));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Aviso del sistema"));
}

TEST(Aplicacion, BotonesEnEspanol)
{
    // Loads Qt's own translations into the application and returns the installed translator, or
    // null when they are not found. The assert message names the package that provides them.
    QTranslator *t = CargaTraduccionesQt(*qApp);
    ASSERT_TRUE(t) << "falta el paquete qt6-translations-l10n";
    QMessageBox caja;
    caja.setStandardButtons(QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The '&' mnemonic marker is stripped before comparing button texts.
    auto texto = [&](QMessageBox::StandardButton b) { return caja.button(b)->text().remove(QLatin1Char('&')); };
    EXPECT_EQ(texto(QMessageBox::Ok), QStringLiteral("Aceptar"));
    EXPECT_EQ(texto(QMessageBox::Yes), QStringLiteral("Sí"));
    EXPECT_EQ(texto(QMessageBox::No), QStringLiteral("No"));
    EXPECT_EQ(texto(QMessageBox::Cancel), QStringLiteral("Cancelar"));
    // The translator is removed before being deleted, so the application never keeps a pointer to
    // a freed translator; later tests see untranslated Qt texts.
    QCoreApplication::removeTranslator(t);
    delete t;
}

TEST_F(VentanaPrincipal, CintaDeOpciones)
{
    abre();
    TCinta *c = main->Cinta();
    ASSERT_EQ(c->cuantasPestanas(), 4);
    EXPECT_EQ(c->tituloPestana(0), QStringLiteral("Etiquetas"));
    EXPECT_EQ(c->tituloPestana(1), QStringLiteral("Cambio de precios"));
    EXPECT_EQ(c->tituloPestana(2), QStringLiteral("Sistema"));
    EXPECT_EQ(c->tituloPestana(3), QStringLiteral("Reportes"));
    // The fourth tab, "Reportes", exists but is hidden and has no buttons, so only tabs 0 to 2 are
    // walked below.
    EXPECT_TRUE(c->pestanaOculta(3));
    EXPECT_TRUE(c->botonesDe(3).isEmpty());
    EXPECT_TRUE(c->minimizada());
    EXPECT_EQ(c->pestanaActual(), 0);

    struct Fila
    {
        int pestana;
        QString texto;
        int tag;
        QString tecla;
    };
    // Rows are in the same order as the buttons of tabs 0, 1 and 2 concatenated. Tag 0 marks
    // buttons not bound to a module number; the shortcut column is empty for buttons without a
    // shortcut.
    const Fila filas[] = {
        {0, QStringLiteral("Imprimir etiquetas"), 90, {}},
        {0, QStringLiteral("Subir a colectora"), 91, {}},
        {1, QStringLiteral("Cambio de precios"), 92, {}},
        {2, QStringLiteral("&Permisos"), 2, QStringLiteral("P")},
        {2, QStringLiteral("Base de datos"), 0, QStringLiteral("DB")},
        {2, QStringLiteral("Configuración"), 10, {}},
        {2, QStringLiteral("Acerca de"), 0, {}},
    };
    QList<QToolButton *> todos;
    for (int p = 0; p < 3; ++p)
        todos += c->botonesDe(p);
    ASSERT_EQ(todos.size(), int(std::size(filas)));
    for (int i = 0; i < todos.size(); ++i) {
        const Fila &f = filas[i];
        QToolButton *b = todos[i];
        EXPECT_TRUE(c->botonesDe(f.pestana).contains(b)) << f.texto.toStdString();
        EXPECT_EQ(b->text(), f.texto);
        EXPECT_EQ(b->property("Tag").toInt(), f.tag) << f.texto.toStdString();
        EXPECT_EQ(b->property("TeclaRapida").toString(), f.tecla) << f.texto.toStdString();
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_EQ(b->iconSize(), QSize(32, 32));
        EXPECT_FALSE(b->icon().isNull());
    }
    // The tooltip of a button with a shortcut appends the shortcut in parentheses.
    EXPECT_EQ(main->bBaseDatos()->toolTip(), QStringLiteral("Base de datos (DB)"));

    // Teclas rápidas: Sistema y luego D, B abre "Base de datos"
    GuionDialogos guion;
    c->entraModoTeclas(2);
    EXPECT_EQ(c->pestanaActual(), 2);
    // "d" is accepted as the first letter of "DB" and opens nothing yet. The second letter
    // completes it, runs the dialog and leaves key mode.
    EXPECT_TRUE(c->teclaRapida(QStringLiteral("d")));
    EXPECT_EQ(guion.ejecutados(), 0);
    c->teclaRapida(QStringLiteral("b"));
    EXPECT_EQ(guion.clases(), QStringList{QStringLiteral("TfDBScript")});
    EXPECT_FALSE(c->modoTeclas());

    // "Acerca de": la presentación, modal
    main->bAcercaDe()->click();
    EXPECT_EQ(guion.clases().value(1), QStringLiteral("TfPresentacion"));

    // Minimizada: un clic en una pestaña despliega su página; pulsar un botón la repliega
    main->show();
    // The tab bar's signal is emitted directly to simulate a click on tab 0 while the ribbon is
    // minimized.
    Q_EMIT c->barra()->tabBarClicked(0);
    EXPECT_EQ(c->pestanaActual(), 0);
    EXPECT_TRUE(c->desplegada());
    main->botonModulo(91)->click();
    EXPECT_FALSE(c->desplegada());
    c->ponMinimizada(false);
    EXPECT_FALSE(c->minimizada());
    EXPECT_TRUE(main->botonModulo(91)->isVisibleTo(main.get()));
}

TEST_F(VentanaPrincipal, TecladoPasaALaVentanaDelModulo)
{
    abre();
    // Module 10 is replaced by VentanaTeclas; its window key becomes the registered name
    // "VentanaTeclas", as the next check shows.
    RegistraModulo(10, QStringLiteral("VentanaTeclas"), [](Sesion &) { return new VentanaTeclas; });
    main->AbreModulo(10);
    QuitaRegistroModulo(10);
    auto *w = dynamic_cast<VentanaTeclas *>(main->CurrentForm());
    ASSERT_TRUE(w);
    EXPECT_EQ(main->clavesVentanas(), QStringList{QStringLiteral("VentanaTeclas")});

    // Tecla soltada sobre la ventana principal (fuera del módulo): una sola pulsación
    suelta(main.get(), Qt::Key_F10);
    EXPECT_EQ(w->pulsadosF10, 1);
    // Sobre la cinta
    suelta(main->Cinta(), Qt::Key_F10);
    EXPECT_EQ(w->pulsadosF10, 2);
    // Dentro del módulo llega por su camino, también una sola vez
    suelta(w->texto, Qt::Key_F10);
    EXPECT_EQ(w->pulsadosF10, 3);
    // F5 con su botón deshabilitado no pulsa nada
    suelta(main.get(), Qt::Key_F5);
    EXPECT_EQ(w->pulsadosF5, 0);
    w->f5->setEnabled(true);
    suelta(main.get(), Qt::Key_F5);
    EXPECT_EQ(w->pulsadosF5, 1);
}

TEST_F(VentanaPrincipal, GetNextIdCreaElGenerador)
{
    abre();
    // The generator name ends in the current milliseconds modulo 100000, so repeated runs against
    // the same server almost always use a fresh generator.
    const QString tabla = QStringLiteral("PRUEBA_") + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
    EXPECT_EQ(main->GetNextID(tabla, 1), 1);
    EXPECT_EQ(main->GetNextID(tabla, 1), 2);
    // Suma 0: el siguiente sin consumirlo
    EXPECT_EQ(main->GetNextID(tabla, 0), 3);
    EXPECT_EQ(main->GetNextID(tabla, 0), 3);
    EXPECT_EQ(main->GetNextID(tabla, 1), 3);
    // Un generador que falta pedido con suma 0 se crea en cero
    const QString otra = tabla + QStringLiteral("_B");
    // A missing generator asked for with step 0 is created at zero and reports 1 without consuming
    // it. The first step of 1 then also returns 1.
    EXPECT_EQ(main->GetNextID(otra, 0), 1);
    EXPECT_EQ(main->GetNextID(otra, 0), 1);
    EXPECT_EQ(main->GetNextID(otra, 1), 1);
    EXPECT_EQ(main->GetNextID(otra, 1), 2);
}

TEST(PanelDeFondo, MosaicoRedondeaAlPar)
{
    struct Caso
    {
        int ventana, imagen, esperado;
    };
    // Each case is window size, image size and expected tile count. The failure message prints the
    // pair that failed.
    const Caso casos[] = {{700, 96, 8}, {480, 96, 6}, {144, 96, 3}, {240, 96, 3}, {336, 96, 5}, {0, 96, 1}};
    for (const Caso &c : casos)
        EXPECT_EQ(TDrawingPanel::mosaico(c.ventana, c.imagen), c.esperado) << c.ventana << "/" << c.imagen;
}

TEST(Presentacion, SeCierraSolaEnUnSegundo)
{
    GuionDialogos guion;
    QString version;
    bool sinBorde = false;
    // Intercepts the presentation when it runs. It records the version label and whether the
    // window is frameless, schedules a click at 300 ms, then runs the dialog's normal exec.
    guion.agrega([&](QDialog &d) {
        auto *p = qobject_cast<TfPresentacion *>(&d);
        if (p) {
            version = p->lVersion()->text();
            sinBorde = p->windowFlags().testFlag(Qt::FramelessWindowHint);
            // Un clic a medio segundo no la cierra
            QTimer::singleShot(300, p, [p] { QTest::mouseClick(p, Qt::LeftButton); });
        }
        return d.exec();
    });
    QElapsedTimer t;
    t.start();
    QWidget padre;
    MuestraPresentacion(&padre);
    // Taking at least 900 ms shows the click did not close it early. Under 3000 ms shows it closes
    // by itself without further input.
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_LT(t.elapsed(), 3000);
    ASSERT_EQ(guion.clases(), QStringList{QStringLiteral("TfPresentacion")});
    EXPECT_EQ(version, QStringLiteral("Versión ") + VersionArchivo());
    EXPECT_TRUE(sinBorde);
}

TEST_F(VentanaPrincipal, CapturaDeLaVentana)
{
    abre();
    // Absorbs the presentation dialog that showing the main window opens.
    GuionDialogos guion; // la presentación al mostrarse
    main->show();
    main->resize(1280, 800);
    // Short waits let the window lay out and paint before each grab.
    QTest::qWait(100);
    ASSERT_TRUE(main->pParent()->NomEmp().size() > 0);
    const QString dir = QCoreApplication::applicationDirPath();
    // Screenshots are written next to the test executable.
    const QString inicio = dir + QStringLiteral("/ventana_principal.png");
    ASSERT_TRUE(main->grab().save(inicio));
    // Con la cinta desplegada en "Sistema" y un módulo abierto
    main->Cinta()->ponMinimizada(false);
    main->Cinta()->ponPestanaActual(2);
    ajuste(QStringLiteral("Rol_clave_etiquetas"), QStringLiteral("1"));
    // The real label-printing window is registered for module 90 so the second capture shows it
    // embedded.
    RegistraVentanaModulo<Tfcol_Cenefa>(90);
    main->AbreModulo(90);
    QuitaRegistroModulo(90);
    EXPECT_EQ(main->Modulo()->text(), QStringLiteral("Imprimir etiquetas"));
    QTest::qWait(50);
    const QString modulo = dir + QStringLiteral("/ventana_principal_modulo.png");
    ASSERT_TRUE(main->grab().save(modulo));
    // A size above 1000 bytes is a rough check that the first capture holds a real image.
    EXPECT_GT(QFile(inicio).size(), 1000);
    // Las otras dos páginas de la cinta
    for (int p : {0, 1}) {
        main->Cinta()->ponPestanaActual(p);
        // Pages 0 and 1 of the ribbon are saved as cinta_0.png and cinta_1.png.
        ASSERT_TRUE(main->Cinta()->grab().save(dir + QStringLiteral("/cinta_%1.png").arg(p)));
    }
}

TEST_F(VentanaPrincipal, PrimeraActivacionIniciaSesion)
{
    QString error;
    sesion = SesionPrueba::abre(erp(), {}, &error);
    ASSERT_TRUE(sesion) << error.toStdString();
    // Automatic login is left on here, so the first activation of the window starts the login by
    // itself.
    main = std::make_unique<TfMain>(sesion.get());
    int conexiones = 0;
    main->ponConector([&](Sesion &, QWidget *) {
        ++conexiones;
        return true;
    });
    GuionDialogos guion; // la presentación
    main->show();
    main->activateWindow();
    // The title becomes the uppercased user, " - " and the company name once the login has
    // finished.
    QTRY_COMPARE(main->windowTitle(), QStringLiteral("SYSDBA - ") + sesion->NomEmp);
    EXPECT_EQ(guion.clases().value(0), QStringLiteral("TfPresentacion"));
    // Otra activación no vuelve a pedir la conexión
    main->hide();
    main->show();
    main->activateWindow();
    // Hiding, showing and activating again must not call the connector a second time, and the
    // ribbon stays on its first tab.
    QTest::qWait(150);
    EXPECT_EQ(conexiones, 1);
    EXPECT_EQ(main->Cinta()->pestanaActual(), 0);
}
