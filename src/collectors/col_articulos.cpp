/*
 * Form for module 91 that builds the articles file for the handheld collectors and sends it to
 * them with ptComm. "Generar el archivo" rereads the "Etiquetas" settings, starts both session
 * transactions and runs GeneradorArt, whose log lines go to the read-only pane through log(). The
 * upload menu picks the batch script for the chosen model, checks the port and launches ptComm
 * without waiting for it. The permission bits in Acceso decide which buttons are enabled each time
 * the form is shown and after each generation.
 */
#include "collectors/col_articulos.h"

#include "app/Sesion.h"
#include "collectors/ArchivoArticulos.h"
#include "common/Mensaje.h"
#include "db/Registro.h"
#include "db/fbError.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns a UTF-8 literal into a QString so the accented texts of this file keep their characters.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Permisos del módulo 91 (bit n-1 = botón en el lugar n)
constexpr quint32 kGenerar = 1u << 1;
// Bit 1 enables generating and bit 2 uploading, so by the rule above they are the buttons in
// places 2 and 3.
constexpr quint32 kSubir = 1u << 2;

// Cursor de espera mientras vive
struct CursorEspera
{
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};

} // namespace

Tfcol_articulos::Tfcol_articulos(Sesion &sesion, QWidget *padre) : TMForm(padre), m_sesion(&sesion)
{
    Tag = 91;
    setWindowTitle(S("Archivo de artículos"));

    auto *barra = new QWidget(this);
    auto *hb = new QHBoxLayout(barra);
    hb->setContentsMargins(2, 2, 2, 2);
    bGenerar = new QToolButton(barra);
    bGenerar->setText(S("Generar el archivo"));
    bGenerar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bSubir = new QToolButton(barra);
    bSubir->setText(S("Subir a la colectora"));
    bSubir->setPopupMode(QToolButton::InstantPopup);
    bSubir->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuSubir = new QMenu(bSubir);
    aHT630 = menuSubir->addAction(S("HT-630"));
    aPT630 = menuSubir->addAction(S("PT-630"));
    bSubir->setMenu(menuSubir);
    hb->addWidget(bGenerar);
    hb->addWidget(bSubir);
    hb->addStretch();

    vLog = new QPlainTextEdit(this);
    vLog->setReadOnly(true);
    vLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    vLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *vb = new QVBoxLayout(this);
    vb->setContentsMargins(0, 0, 0, 0);
    vb->addWidget(barra);
    vb->addWidget(vLog);

    connect(bGenerar, &QToolButton::clicked, this, &Tfcol_articulos::GeneraArchivo);
    // Both actions go to the same slot; only the model text changes, and it decides which batch
    // script is used.
    connect(aHT630, &QAction::triggered, this, [this] { SubeColectora(S("HT-630")); });
    connect(aPT630, &QAction::triggered, this, [this] { SubeColectora(S("PT-630")); });
    Inicializa();
}

void Tfcol_articulos::showEvent(QShowEvent *e)
{
    TMForm::showEvent(e);
    // Applied on every show, so the buttons follow the value Acceso has at that moment; the upload
    // button also governs the model menu that opens from it.
    bGenerar->setEnabled(Acceso & kGenerar);
    // El menú visible sigue el permiso "Subir a la colectora"
    bSubir->setEnabled(Acceso & kSubir);
}

void Tfcol_articulos::log(const QString &renglon)
{
    vLog->appendPlainText(renglon);
    // Keeps the last line in view, then lets the pane repaint during a long generation while
    // keyboard and mouse input stay queued.
    vLog->verticalScrollBar()->setValue(vLog->verticalScrollBar()->maximum());
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tfcol_articulos::ConfigColectora()
{
    RegistroAjustes &r = m_sesion->registro();
    const QString c = S("Etiquetas");
    // Values are reread on every generation and upload, so a change in the shared settings applies
    // without reopening the form.
    ptComExe = r.lee(c, S("exe_ptcomm")).trimmed();
    Puerto = r.lee(c, S("com")).trimmed();
    Address = r.lee(c, S("pt_address")).trimmed();
    idPrecio = r.lee(c, S("listaprecios1")).trimmed();
}

void Tfcol_articulos::GeneraArchivo()
{
    // Disabled during the work so a second click cannot start another generation; at the end it is
    // re-enabled only if the permission allows it.
    bGenerar->setEnabled(false);
    const QString ruta = RutaColectora(S(kArchivoArt));
    try {
        ConfigColectora();
        const int lista = ListaPreciosArt(idPrecio);
        m_sesion->fbViewTrans.inicia();
        m_sesion->fbUpdateTrans.inicia();
        // Lets the disabled button repaint before the wait cursor and the long generation begin.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Declared inside the try, so its destructor brings the normal cursor back before any
        // catch shows its message.
        CursorEspera cursor;
        GeneradorArt g(m_sesion->fbDatabase, m_sesion->fbViewTrans);
        g.ponBitacora([this](const QString &r) { log(r); });
        g.genera(lista, ruta);
        log(S("Archivo: ") + QDir::toNativeSeparators(ruta));
    } catch (const ErrorColectora &e) {
        log(e.texto());
        Mensaje(e.texto(), TituloAviso(), MsjAdvertencia);
    } catch (const ErrorFb &e) {
        log(S("Error: ") + e.texto());
        Mensaje(S("No fue posible generar el archivo de artículos. El archivo anterior no cambió; "
                  "revise la conexión e intente de nuevo.\r") +
                    e.texto(),
                S("Error"), MsjError);
    } catch (const std::exception &e) {
        Mensaje(S("No fue posible generar el archivo de artículos.\r") + QString::fromUtf8(e.what()), S("Error"),
                MsjError);
    }
    bGenerar->setEnabled(Acceso & kGenerar);
}

void Tfcol_articulos::SubeColectora(const QString &modelo)
{
    // Any model other than "PT-630" uses the HT-630 script.
    bat = modelo == QLatin1String("PT-630") ? S(kBatchPT) : S(kBatchHT);
    try {
        ConfigColectora();
        // A port outside 1..255 ends the upload in the ErrorColectora handler below, before the
        // articles file is even looked for.
        const int puerto = PuertoColectora(Puerto);
        if (!QFile::exists(RutaColectora(S(kArchivoArt)))) {
            Mensaje(S("Todavía no hay archivo de artículos. Primero use \"Generar el archivo\"."), TituloAviso(),
                    MsjInformacion);
            return;
        }
        // An empty pt_address is sent as "A".
        const QString direccion = Address.isEmpty() ? S("A") : Address;
        // La ruta viene de los ajustes compartidos: una nueva para esta estación se confirma
        if (RevisaPrograma(ptComExe) == EstadoPrograma::Nuevo && !AutorizaPrograma(ptComExe, S("ptComm")))
            return;
        // ptComm runs on its own; success here only means it started, not that the collector
        // received the file.
        if (!ArrancaPtComm(ptComExe, ArgumentosPtComm(puerto, direccion, RutaColectora(bat))))
            Mensaje(S("No fue posible actualizar los artículos en la colectora"), S("Error"), MsjError);
    } catch (const ErrorColectora &e) {
        Mensaje(e.texto(), TituloAviso(), MsjAdvertencia);
    } catch (const ErrorFb &e) {
        Mensaje(S("No fue posible leer la configuración de la colectora.\r") + e.texto(), S("Error"), MsjError);
    }
}
