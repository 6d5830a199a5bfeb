/*
 * Builds the main window: a ribbon generated from a static button table, a title strip showing the
 * module on screen with a close button, and a drawing panel where module windows are embedded.
 * Open module windows are tracked in two parallel lists, m_claves (class name plus suffix) and
 * m_lista (guarded pointers), always changed together at the same index. Login runs from a timer
 * after the first show and the presentation: Acceso loops over the connection dialog, and entra
 * loads permissions, checks the database and starts the transactions. An application-wide event
 * filter resizes embedded windows with the panel and sends key events to the module on screen
 * first.
 */
#include "app/Main.h"

#include "app/Cinta.h"
#include "app/Conecta.h"
#include "app/DrawingPanel.h"
#include "app/MForm.h"
#include "app/Modulos.h"
#include "app/Permisos.h"
#include "app/presentacion.h"
#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "common/Version.h"
#include "db/DBScript.h"
#include "db/InstaladorEsquema.h"
#include "db/datos.h"
#include "db/Registro.h"
#include "db/fbError.h"
#include "platform/ArchivoIni.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A guarded pointer becomes null once the window is destroyed, so Actual() returns null
// afterwards. The most recently constructed window wins.
QPointer<TfMain> g_principal;

// Navega opens the module directly; NavegaMod checks the database first and opens it only if that
// check passes.
enum class AccionCinta { Navega, NavegaMod, BaseDatos, AcercaDe };

// Equals the Tag of the Configuración row in kBotones.
constexpr int kModuloConfiguracion = 10;

// Pestañas de la cinta
enum PestanaCinta { kEtiquetas, kCambioPrecios, kSistema, kReportes };

// Botones de la cinta: pestaña, grupo (uno nuevo cuando cambia), texto, Tag, tecla rápida,
// sugerencia, icono del tema y su dibujo, acción
struct BotonCinta
{
    PestanaCinta pestana;
    const char16_t *grupo;
    const char16_t *texto;
    // Module number passed to AbreModulo or NavegaMod, and the number AplicaPermisos checks for
    // every non-negative tag.
    int tag;
    const char16_t *tecla;
    const char16_t *pista;
    const char *tema;
    DibujoIcono dibujo;
    AccionCinta accion;
};

// Row order matters: a new group starts whenever the tab or the group changes from the previous
// row, so the rows of one group must be adjacent.
const BotonCinta kBotones[] = {
    {kEtiquetas, u"Etiquetas", u"Imprimir etiquetas", 90, u"", u"", "document-print", DibujoIcono::Etiqueta,
     AccionCinta::Navega},
    {kEtiquetas, u"Etiquetas", u"Subir a colectora", 91, u"", u"", "document-send", DibujoIcono::Colectora,
     AccionCinta::Navega},
    {kCambioPrecios, u"Precios", u"Cambio de precios", 92, u"", u"", "", DibujoIcono::Precio, AccionCinta::NavegaMod},
    {kSistema, u"Sistema", u"&Permisos", 2, u"P", u"", "dialog-password", DibujoIcono::Llave, AccionCinta::NavegaMod},
    {kSistema, u"Sistema", u"Base de datos", 0, u"DB", u"Base de datos", "drive-harddisk", DibujoIcono::BaseDatos,
     AccionCinta::BaseDatos},
    {kSistema, u"Sistema", u"Configuración", 10, u"", u"", "preferences-system", DibujoIcono::Engrane,
     AccionCinta::Navega},
    {kSistema, u"Ayuda", u"Acerca de", 0, u"", u"", "help-about", DibujoIcono::Informacion, AccionCinta::AcercaDe},
};

QString T(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Ventana modal para un módulo modal que todavía no tiene la suya
void EjecutaProvisionalModal(const DefModulo &def, Sesion &sesion, QWidget *padre)
{
    QDialog d(padre);
    d.setWindowTitle(def.titulo);
    auto *caja = new QVBoxLayout(&d);
    TMForm *w = def.crea(sesion);
    w->Tag = def.numero;
    // addWidget reparents the module window to the dialog, so it is freed together with d when the
    // function returns.
    caja->addWidget(w);
    d.resize(640, 420);
    EjecutaDialogo(d);
}

} // namespace

const EstilosRejilla &EstilosDeRejilla()
{
    // The colours are read from the application palette once, on the first call; later palette
    // changes are not reflected.
    static const EstilosRejilla e = [] {
        EstilosRejilla r;
        const QPalette p = QApplication::palette();
        r.seleccion = p.color(QPalette::Highlight);
        // lighter(150) makes the highlight colour 50% brighter for highlighted backgrounds.
        r.fondoResaltado = p.color(QPalette::Highlight).lighter(150);
        r.textoResaltado = p.color(QPalette::HighlightedText);
        return r;
    }();
    return e;
}

TfMain::TfMain(Sesion *sesionExterna, QWidget *padre) : QMainWindow(padre)
{
    // An external session is not owned. Otherwise the window creates its own session and frees it
    // in the destructor.
    if (sesionExterna) {
        m_s = sesionExterna;
    } else {
        m_propia = std::make_unique<Sesion>();
        m_s = m_propia.get();
    }
    g_principal = this;
    // Acceso calls m_conector and treats a false return as the user giving up, which ends the
    // program.
    m_conector = [](Sesion &s, QWidget *padre) { return DialogoConecta(s, padre); };
    setWindowTitle(T(kTituloPrograma) + QStringLiteral(" v") + VersionArchivo());
    setObjectName(QStringLiteral("fMain"));

    construyeCinta();

    auto *central = new QWidget(this);
    auto *caja = new QVBoxLayout(central);
    caja->setContentsMargins(0, 0, 0, 0);
    caja->setSpacing(0);
    // Franja de título: nombre del módulo en pantalla y botón para cerrarlo
    auto *franja = new QWidget(central);
    franja->setObjectName(QStringLiteral("FranjaTitulo"));
    franja->setFixedHeight(25);
    franja->setAutoFillBackground(true);
    QPalette pal = franja->palette();
    pal.setColor(QPalette::Window, Qt::white);
    franja->setPalette(pal);
    auto *filaFranja = new QHBoxLayout(franja);
    filaFranja->setContentsMargins(8, 0, 2, 0);
    m_modulo = new QLabel(franja);
    m_modulo->setObjectName(QStringLiteral("Modulo"));
    QFont ft(QStringLiteral("Tahoma"));
    ft.setBold(true);
    ft.setPixelSize(16);
    m_modulo->setFont(ft);
    m_modulo->setStyleSheet(QStringLiteral("color: #1e395b;"));
    m_bCerrar = new QToolButton(franja);
    m_bCerrar->setObjectName(QStringLiteral("bCerrar"));
    m_bCerrar->setAutoRaise(true);
    m_bCerrar->setText(QStringLiteral("✕"));
    m_bCerrar->setToolTip(QStringLiteral("Cerrar"));
    m_bCerrar->setFocusPolicy(Qt::NoFocus);
    m_bCerrar->setFixedSize(22, 22);
    m_bCerrar->hide();
    filaFranja->addWidget(m_modulo, 1);
    filaFranja->addWidget(m_bCerrar);
    // Closing the current module emits cerrada, and CierraVentana then picks the next window to
    // show.
    connect(m_bCerrar, &QToolButton::clicked, this, [this] {
        if (m_actual)
            m_actual->close();
    });
    auto *linea = new QWidget(central);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: #b6bcc6;"));
    m_pParent = new TDrawingPanel(central);
    m_pParent->setObjectName(QStringLiteral("pParent"));
    // The filter on the panel catches its resize events, which eventFilter uses to keep embedded
    // windows filling it.
    m_pParent->installEventFilter(this);
    caja->addWidget(franja);
    caja->addWidget(linea);
    caja->addWidget(m_pParent, 1);
    setCentralWidget(central);
    resize(1024, 700);

    // m_tForma is restarted whenever a module window goes away; 50 ms later tFormaTimer brings
    // forward the next window still listed.
    m_tForma.setSingleShot(true);
    m_tForma.setInterval(50);
    connect(&m_tForma, &QTimer::timeout, this, &TfMain::tFormaTimer);
    m_tInicio.setSingleShot(true);
    m_tInicio.setInterval(50);
    connect(&m_tInicio, &QTimer::timeout, this, &TfMain::tInicioTimer);

    // The permission observer re-applies the ribbon state whenever permissions change.
    PonObservadorPermisos([this] { AplicaPermisos(); });
    // The application-wide filter lets eventFilter see key events aimed at any child widget; it is
    // removed in the destructor.
    qApp->installEventFilter(this);
    AplicaPermisos();
}

TfMain::~TfMain()
{
    qApp->removeEventFilter(this);
    // The observer is cleared only when this is still the registered window, so a newer main
    // window keeps its own observer.
    if (g_principal == this)
        PonObservadorPermisos(nullptr);
    m_tForma.stop();
    m_tInicio.stop();
    // Las ventanas de los módulos se liberan antes que la sesión (usan sus consultas)
    for (const QPointer<TMForm> &w : std::as_const(m_lista))
        if (w) {
            // Disconnecting first keeps destruida from calling quitaDeLista while m_lista is being
            // iterated.
            disconnect(w, nullptr, this, nullptr);
            delete w.data();
        }
    m_lista.clear();
    m_claves.clear();
    if (m_propia) {
        // The owned session is disconnected only after the module windows that use its queries
        // have been freed.
        m_propia->desconectaTodo();
        m_propia.reset();
    }
}

TfMain *TfMain::Actual()
{
    return g_principal;
}

void TfMain::construyeCinta()
{
    m_cinta = new TCinta(this);
    m_cinta->agregaPestana(QStringLiteral("Etiquetas"), QStringLiteral("F"));
    m_cinta->agregaPestana(QStringLiteral("Cambio de precios"));
    m_cinta->agregaPestana(QStringLiteral("Sistema"), QStringLiteral("S"));
    m_cinta->agregaPestana(QStringLiteral("Reportes"), QStringLiteral("R"));
    m_cinta->ocultaPestana(kReportes, true);
    const char16_t *grupo = nullptr;
    // Starting from kReportes and a null group guarantees the first row opens a group.
    PestanaCinta pestana = kReportes;
    for (const BotonCinta &b : kBotones) {
        if (b.pestana != pestana || grupo != b.grupo) {
            m_cinta->agregaGrupo(b.pestana, T(b.grupo));
            pestana = b.pestana;
            grupo = b.grupo;
        }
        QToolButton *boton = m_cinta->agregaBoton(
            b.pestana, T(b.texto), IconoCinta(QString::fromLatin1(b.tema), b.dibujo), b.tag, T(b.tecla), T(b.pista));
        // The tag is copied so each lambda captures its own value.
        const int tag = b.tag;
        switch (b.accion) {
        case AccionCinta::Navega:
            connect(boton, &QToolButton::clicked, this, [this, tag] { AbreModulo(tag); });
            break;
        case AccionCinta::NavegaMod:
            connect(boton, &QToolButton::clicked, this, [this, tag] { NavegaMod(tag); });
            break;
        case AccionCinta::BaseDatos:
            m_bBaseDatos = boton;
            // Pending updates are committed before the database window opens; a commit failure is
            // shown, but the window still opens.
            connect(boton, &QToolButton::clicked, this, [this] {
                try {
                    if (m_s->fbUpdateTrans.activa())
                        m_s->fbUpdateTrans.confirma();
                } catch (const ErrorFb &e) {
                    Mensaje(e.texto(), TituloAviso(), MsjError);
                }
                AbreBaseDatos();
            });
            break;
        case AccionCinta::AcercaDe:
            m_bAcercaDe = boton;
            connect(boton, &QToolButton::clicked, this, &TfMain::AcercaDe);
            break;
        }
    }
    m_cinta->ponPestanaActual(kEtiquetas);
    m_cinta->ponMinimizada(true);
    setMenuWidget(m_cinta);
}

QToolButton *TfMain::botonModulo(int tag) const
{
    for (QToolButton *b : m_cinta->botones())
        if (b->property("Tag").toInt() == tag)
            return b;
    return nullptr;
}

void TfMain::AplicaPermisos()
{
    // Un botón deshabilitado dice qué derecho falta y quién lo da
    auto pista = [](QToolButton *b, bool habilitado, const QString &falta) {
        // The original tooltip is saved on the first call only, so a later re-enable restores it
        // instead of the missing-permission text.
        if (!b->property("pistaOriginal").isValid())
            b->setProperty("pistaOriginal", b->toolTip());
        b->setToolTip(habilitado ? b->property("pistaOriginal").toString() : falta);
    };
    for (QToolButton *b : m_cinta->botones()) {
        const int tag = b->property("Tag").toInt();
        // Negative tags skip the check. The message strips the mnemonic, e.g. "&Permisos" becomes
        // "Permisos".
        if (tag >= 0) {
            const bool si = PermisoModulo(*m_s, tag) != 0;
            b->setEnabled(si);
            pista(b, si,
                  QStringLiteral("Sin permiso para \"%1\". El administrador (SYSDBA) lo concede en Sistema, Permisos.")
                      .arg(b->text().remove(QLatin1Char('&'))));
        }
    }
    // The database button is also limited to the administrator, overriding whatever the loop above
    // decided for it.
    if (m_bBaseDatos && !m_s->esAdministrador()) {
        m_bBaseDatos->setEnabled(false);
        pista(m_bBaseDatos, false, QStringLiteral("Sólo el administrador (SYSDBA) puede actualizar la base de datos."));
    }
}

void TfMain::ponNomEmp(const QString &nombre)
{
    m_s->NomEmp = nombre;
    m_pParent->ponNomEmp(nombre);
}

bool TfMain::Acceso()
{
    Sesion &s = *m_s;
    for (;;) {
        // A missing connector or a cancelled dialog ends the program and returns false. A database
        // error inside entra shows a message, disconnects and shows the dialog again, unless the
        // session was terminated meanwhile.
        if (!m_conector || !m_conector(s, this)) {
            s.terminaPrograma();
            return false;
        }
        try {
            return entra();
        } catch (const ErrorFb &e) {
            // Un error de base al entrar devuelve al diálogo de conexión
            Mensaje(QStringLiteral("Ocurrió un error en la base de datos al entrar al sistema. Revise la conexión "
                                   "y vuelva a intentar.\r") +
                        e.texto(),
                    TituloAviso(), MsjError);
            s.desconectaTodo();
            if (s.terminado())
                return false;
        }
    }
}

bool TfMain::entra()
{
    Sesion &s = *m_s;
    s.UsuarioActual = s.userid.toUpper();
    try {
        // A failure reading permissions is reported, but login continues.
        CargaPermisos(s);
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al leer los permisos del usuario\r") + e.texto(), TituloAviso(),
                MsjError);
    }
    if (s.esAdministrador()) {
        if (m_bBaseDatos)
            m_bBaseDatos->setEnabled(true);
        // For the administrator, a database that fails the check opens the update window, unless
        // the check ended the session.
        if (!s.VerificaBD(false)) {
            if (s.terminado())
                return false;
            AbreBaseDatos();
        }
    }
    try {
        // A failure starting the transactions is shown, and login still goes on.
        s.fbUpdateTrans.inicia();
        s.fbViewTrans.inicia();
    } catch (const ErrorFb &e) {
        Mensaje(e.texto(), TituloAviso(), MsjError);
    }
    // El módulo de datos trabaja sobre la base de la empresa
    s.datos().ponBase(s.fbDatabase, s.fbViewTrans);
    QString nombre = LeeNomEmp(s);
    // The program title is used when the company name comes back empty.
    if (nombre.isEmpty())
        nombre = T(kTituloPrograma);
    ponNomEmp(nombre);
    AplicaPermisos();
    Usuario = s.UsuarioActual;
    return true;
}

void TfMain::NavegaMod(int numero)
{
    try {
        if (!m_s->VerificaBD(false))
            return;
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al revisar la base de datos\r") + e.texto(), TituloAviso(), MsjError);
        return;
    }
    AbreModulo(numero);
}

void TfMain::AbreModulo(int numero)
{
    const DefModulo *def = BuscaModulo(numero);
    if (!def)
        return;
    try {
        // Etiquetas y cambio de precios piden el rol de la clave de las etiquetas
        auto conRol = [this, numero] {
            // Modules 90 and 92 open only when the Rol_clave_etiquetas setting is not empty;
            // otherwise the user is offered the configuration at field vRol.
            if (!m_s->ajuste(QStringLiteral("Rol_clave_etiquetas")).isEmpty())
                VentanaModulo(numero);
            else
                ofreceConfiguracion(QStringLiteral("Seleccione un rol para la clave de las etiquetas."), TituloAviso(),
                                    QStringLiteral("vRol"));
        };
        switch (numero) {
        // Module 2 needs its table to exist and always runs as a modal dialog, falling back to a
        // provisional one if it has no modal entry.
        case 2:
            if (!m_s->ExisteTabla(QStringLiteral("TLV_MENUSISTEMA"))) {
                Mensaje(QStringLiteral(
                            "Primero necesita actualizar la base de datos, puede hacerlo en la pestaña de Sistema"),
                        TituloAviso(), MsjInformacion);
                return;
            }
            if (def->modal)
                def->modal(*m_s, this);
            else
                EjecutaProvisionalModal(*def, *m_s, this);
            return;
        case 90:
            conRol();
            return;
        // A folio in either the INI file or the session settings is enough to continue to the role
        // check.
        case 92: {
            const QString archivo =
                ArchivoIni(RutaIni()).leeTexto(QStringLiteral("Etiquetas"), QStringLiteral("FolioCambioPrecios"));
            const QString ajuste = m_s->ajuste(QStringLiteral("FolioCambioPrecios"));
            if (EstaVacio(archivo) && ajuste.isEmpty()) {
                ofreceConfiguracion(QStringLiteral("Es necesario configurar un folio para los cambios de precio."),
                                    QStringLiteral("Configuración"), QStringLiteral("vFolio"));
                return;
            }
            conRol();
            return;
        }
        // Every other module number, including 91, opens its window without a role check.
        default:
            VentanaModulo(numero);
            return;
        }
    } catch (const ErrorFb &e) {
        Mensaje(QStringLiteral("Ocurrió un error al leer la configuración\r") + e.texto(), TituloAviso(), MsjError);
    }
}

void TfMain::ofreceConfiguracion(const QString &texto, const QString &titulo, const QString &campo)
{
    // Quien puede abrir la configuración va directo al campo que falta
    if (PermisoModulo(*m_s, kModuloConfiguracion) == 0) {
        Mensaje(texto, titulo, MsjInformacion);
        return;
    }
    if (Mensaje(texto + QStringLiteral("\r\r¿Desea abrir la Configuración para indicarlo?"), titulo, MsjPregunta) !=
        IDYES)
        return;
    // VentanaModulo(numero) uses an empty suffix, so the window key equals def->clase and the
    // lookup finds the configuration window just opened or raised.
    AbreModulo(kModuloConfiguracion);
    const DefModulo *def = BuscaModulo(kModuloConfiguracion);
    if (TMForm *w = def ? ventana(def->clase) : nullptr)
        w->enfocaCampo(campo);
}

bool TfMain::VentanaModulo(int numero, bool show, const QString &sufijo)
{
    const DefModulo *def = BuscaModulo(numero);
    if (!def || !def->crea)
        return false;
    return VentanaModulo(def->clase, [this, def] { return def->crea(*m_s); }, numero, show, sufijo);
}

bool TfMain::VentanaModulo(const QString &clase, const std::function<TMForm *()> &crea, int numero, bool show,
                           const QString &sufijo)
{
    // The key is class plus suffix, so one class can have several windows distinguished by suffix.
    const QString clave = clase + sufijo;
    const int i = m_claves.indexOf(clave);
    // An existing window is only raised (when show is set), and false is returned because nothing
    // new was created.
    if (i >= 0 && m_lista[i]) {
        if (show) {
            TMForm *w = m_lista[i];
            w->show();
            w->raise();
            m_modulo->setText(w->windowTitle());
            m_actual = w;
            m_bCerrar->show();
        }
        return false;
    }
    // A null guarded pointer means the window was freed elsewhere, so its stale entry is dropped
    // before creating a new one.
    if (i >= 0) { // quedó una clave sin ventana
        m_claves.removeAt(i);
        m_lista.removeAt(i);
    }
    // Permission is checked only when creating a window, not when raising an existing one.
    if (PermisoModulo(*m_s, numero) == 0) {
        Mensaje(QStringLiteral("No tiene permisos para acceder a esta ventana"), TituloAviso(), MsjInformacion);
        return false;
    }
    QPointer<TMForm> w;
    try {
        w = crea();
        // A null result is thrown so it goes through the same catch cleanup as other failures.
        if (!w)
            throw std::runtime_error("La ventana no se creó");
        // The window is registered before the remaining steps, so the catch block can remove it
        // through quitaDeLista.
        m_claves << clave;
        m_lista << w;
        if (!sufijo.isEmpty())
            w->setWindowTitle(sufijo);
        w->CustomTitle = sufijo;
        // A Tag of -1 left by the module's constructor keeps it as a separate window; any other
        // value embeds it borderless in the panel.
        const bool incrustada = w->Tag != -1;
        if (incrustada) {
            w->setParent(m_pParent, Qt::Widget); // sin borde, dentro del área cliente
            w->setAutoFillBackground(true);
            if (show)
                AgregaForma(w);
        }
        // The module receives its permission bits.
        w->Acceso = PermisoModulo(*m_s, numero);
        connect(w, &TMForm::cerrada, this, &TfMain::CierraVentana);
        connect(w, &TMForm::destruida, this, &TfMain::quitaDeLista);
        if (!w->isVisible())
            w->show();
        if (incrustada) {
            w->setGeometry(m_pParent->rect());
            w->raise();
        }
        // The Tag is overwritten with the module number only after the embed decision was taken
        // from its previous value.
        w->Tag = numero;
        // With show false the window is created and registered, but hidden, so a later call reuses
        // it.
        if (!show)
            w->hide();
        return true;
    } catch (const std::exception &e) {
        Mensaje(QStringLiteral("Ocurrio un error al crear la ventana\r") + QString::fromUtf8(e.what()),
                QStringLiteral("Error"), MsjError);
        if (w) {
            disconnect(w, nullptr, this, nullptr);
            quitaDeLista(w);
            if (m_actual == w)
                m_actual = nullptr;
            delete w.data();
            // The timer is restarted so another listed window, if any, comes forward.
            m_tForma.start();
        }
        return false;
    }
}

void TfMain::AgregaForma(TMForm *ventana)
{
    m_actual = ventana;
    m_bCerrar->show();
    m_modulo->setText(ventana->windowTitle());
}

void TfMain::quitaDeLista(TMForm *ventana)
{
    // Iterating backwards keeps removeAt from skipping entries; null entries for already freed
    // windows are purged as well.
    for (int i = m_lista.size() - 1; i >= 0; --i)
        if (m_lista[i] == ventana || m_lista[i].isNull()) {
            m_lista.removeAt(i);
            m_claves.removeAt(i);
        }
}

void TfMain::CierraVentana(TMForm *ventana)
{
    // La ventana se libera sola al cerrarse (WA_DeleteOnClose)
    quitaDeLista(ventana);
    if (m_actual == ventana)
        m_actual = nullptr;
    m_tForma.start();
}

void TfMain::CierraModulo(const QString &clave)
{
    // Both entries are removed and the window disconnected before it is deleted, so destruida
    // cannot re-enter the lists.
    const int i = m_claves.indexOf(clave);
    if (i < 0)
        return;
    QPointer<TMForm> w = m_lista[i];
    m_claves.removeAt(i);
    m_lista.removeAt(i);
    if (!w)
        return;
    disconnect(w, nullptr, this, nullptr);
    const bool eraActual = (w == m_actual);
    delete w.data();
    if (eraActual) {
        m_actual = nullptr;
        m_tForma.start();
    }
}

QList<TMForm *> TfMain::ventanas() const
{
    QList<TMForm *> r;
    // The result may contain null pointers for windows already freed.
    for (const QPointer<TMForm> &w : m_lista)
        r << w.data();
    return r;
}

TMForm *TfMain::ventana(const QString &clave) const
{
    const int i = m_claves.indexOf(clave);
    return i < 0 ? nullptr : m_lista[i].data();
}

void TfMain::tFormaTimer()
{
    // La primera ventana hija que sigue abierta pasa al frente
    TMForm *siguiente = nullptr;
    // The first panel child in children() order that is still in m_lista becomes current; with
    // none, the title strip is cleared.
    for (QObject *o : m_pParent->children()) {
        auto *w = qobject_cast<TMForm *>(o);
        if (w && m_lista.contains(w)) {
            siguiente = w;
            break;
        }
    }
    if (siguiente) {
        m_actual = siguiente;
        m_modulo->setText(siguiente->windowTitle());
        siguiente->raise();
        siguiente->show();
        m_bCerrar->show();
    } else {
        m_bCerrar->hide();
        m_modulo->clear();
        m_actual = nullptr;
    }
}

Consulta *TfMain::creaQuery(bool vista, const QString &nombre, Conexion *conn)
{
    return m_s->creaQuery(vista, nombre, conn);
}

qint64 TfMain::GetNextID(const QString &tabla, int suma)
{
    return m_s->GetNextID(tabla, suma);
}

void TfMain::AbreBaseDatos()
{
    Sesion &s = *m_s;
    InstaladorEsquema instalador(s.fbDatabase, s.fbUpdateTrans, s.registro(), &s.fbConfig, &s.fbConfigTrans);
    TfDBScript ventana(instalador, this);
    EjecutaDialogo(ventana);
}

void TfMain::AcercaDe()
{
    MuestraPresentacion(this);
}

bool TfMain::eventFilter(QObject *o, QEvent *e)
{
    // Each embedded window is resized to fill the panel. Returning false lets the panel process
    // the resize itself.
    if (o == m_pParent && e->type() == QEvent::Resize) {
        for (const QPointer<TMForm> &w : std::as_const(m_lista))
            if (w && w->parentWidget() == m_pParent)
                w->setGeometry(m_pParent->rect());
        return false;
    }
    const QEvent::Type t = e->type();
    if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && m_actual && o->isWidgetType()) {
        auto *w = static_cast<QWidget *>(o);
        auto *k = static_cast<QKeyEvent *>(e);
        // Vista previa: toda tecla de la ventana principal pasa antes por la ventana del módulo
        // en pantalla (los controles de edición no dejan subir las teclas a su ventana). El mismo
        // evento subiendo por los padres de su primer receptor no se reenvía otra vez.
        const bool subiendo = k == m_ultimaTecla && k->timestamp() == m_ultimaMarca && t == m_ultimoTipo &&
                              m_ultimoReceptor && w->isAncestorOf(m_ultimoReceptor);
        if (w->window() == this && w != m_actual && !subiendo) {
            m_ultimaTecla = k;
            m_ultimaMarca = k->timestamp();
            m_ultimoTipo = t;
            m_ultimoReceptor = w;
            // Acceptance is cleared so it reflects only the module's handler. If the module
            // accepts the key, the event is consumed; otherwise it is marked accepted again and
            // delivered normally.
            k->setAccepted(false);
            if (t == QEvent::KeyPress)
                m_actual->teclaAbajo(k);
            else
                m_actual->teclaArriba(k);
            if (k->isAccepted())
                return true;
            k->setAccepted(true); // sigue su camino como llegó
        }
    }
    return QMainWindow::eventFilter(o, e);
}

void TfMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The sizing and presentation below run only on the first show.
    if (m_mostrada)
        return;
    m_mostrada = true;
    if (QScreen *p = screen()) {
        const QRect r = p->availableGeometry();
        // A window wider or taller than the available screen is shrunk to it minus a 50 px margin.
        if (r.width() < width())
            resize(r.width() - 50, height());
        if (r.height() < height())
            resize(width(), r.height() - 50);
    }
    m_cinta->ponPestanaActual(kEtiquetas);
    // While the presentation runs, tInicioTimer postpones login; the lambda runs it afterwards if
    // it was postponed.
    m_presentando = true;
    QTimer::singleShot(0, this, [this] {
        MuestraPresentacion(this);
        m_presentando = false;
        if (m_accesoPendiente) {
            m_accesoPendiente = false;
            tInicioTimer();
        } else if (m_primeraVez) {
            // Sin gestor de ventanas (p. ej. Xvfb) la ventana puede no activarse nunca:
            // el inicio de sesión no debe depender de ello
            m_primeraVez = false;
            m_tInicio.start();
        }
    });
}

void TfMain::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    // The first activation starts the login timer. m_primeraVez makes sure only one of this path
    // and the showEvent path starts it.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && m_primeraVez) {
        m_primeraVez = false;
        m_tInicio.start();
    }
}

void TfMain::tInicioTimer()
{
    // Firing during the presentation only sets the pending flag, and the showEvent lambda calls
    // this again once the presentation ends.
    if (m_presentando) {
        m_accesoPendiente = true;
        return;
    }
    showMaximized();
    // The title shows the user and company only after a successful login; a failed Acceso has
    // already ended the program.
    if (Acceso()) {
        setWindowTitle(Usuario + QStringLiteral(" - ") + m_s->NomEmp);
        raise();
        activateWindow();
    }
}

void TfMain::closeEvent(QCloseEvent *e)
{
    // La sesión propia confirma lo pendiente al cerrar; lo que no se pudo guardar se dice
    if (m_propia) {
        QStringList perdidas;
        // confirmaPendientes fills perdidas with whatever could not be committed, and these are
        // listed to the user before closing.
        m_propia->confirmaPendientes(&perdidas);
        if (!perdidas.isEmpty())
            Mensaje(QStringLiteral("Al cerrar no se pudieron guardar algunos cambios pendientes y se deshicieron. "
                                   "Revise la conexión con el servidor y, si hace falta, repita esos cambios.\r") +
                        perdidas.join(QStringLiteral("\r")),
                    TituloAviso(), MsjError);
    }
    QMainWindow::closeEvent(e);
}
