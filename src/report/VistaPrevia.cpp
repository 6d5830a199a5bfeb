/*
 * Builds a print-preview dialog for a report. A high-resolution printer is preset to the named
 * printer, when it exists, and to the page layout of the report's first sheet. A preview widget
 * redraws the report on that printer whenever it asks for pages. Toolbar actions drive zoom,
 * fitting and page stepping, and a label shows the current page and the page count after each
 * preview change. ejecuta refreshes the preview before running the dialog; imprime prints on a new
 * printer chosen in the print dialog and follows the print queue.
 */
#include "report/VistaPrevia.h"

#include "report/Informe.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "platform/ColaImpresion.h"

#include <QApplication>
#include <QAction>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>
#include <QVBoxLayout>

VistaPrevia::VistaPrevia(Informe &informe, const QString &impresora, QWidget *padre)
    : QDialog(padre), m_informe(informe), m_impresora(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Vista previa"));
    // An empty or unknown name keeps the system default printer rather than pointing the preview
    // at a printer that does not exist.
    if (!impresora.isEmpty() && !QPrinterInfo::printerInfo(impresora).isNull())
        m_impresora->setPrinterName(impresora);
    // Full page makes coordinates start at the paper edge, so the preview and the printout place
    // content the same way; imprime sets it again on its own printer.
    m_impresora->setFullPage(true);
    // Without a first sheet the printer keeps its default layout.
    if (const Pagina *p = m_informe.primeraHoja())
        m_impresora->setPageLayout(Informe::disenoPagina(*p));
    auto *barra = new QToolBar(this);
    QAction *cerrar = barra->addAction(QStringLiteral("Cerrar"));
    cerrar->setShortcut(Qt::Key_Escape);
    connect(cerrar, &QAction::triggered, this, &QDialog::reject);
    barra->addSeparator();
    m_imprimir = barra->addAction(QStringLiteral("Imprimir"));
    barra->addSeparator();
    m_acercar = barra->addAction(QStringLiteral("Acercar"));
    m_alejar = barra->addAction(QStringLiteral("Alejar"));
    QAction *ancho = barra->addAction(QStringLiteral("Ajustar al ancho"));
    QAction *pagina = barra->addAction(QStringLiteral("Página completa"));
    m_vista = new QPrintPreviewWidget(m_impresora.get(), this);
    // The report is drawn again on every paint request, so the preview shows the report's current
    // state.
    connect(m_vista, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *p) { m_informe.imprimeEn(*p); });
    connect(m_acercar, &QAction::triggered, m_vista, [this] { m_vista->zoomIn(); });
    connect(m_alejar, &QAction::triggered, m_vista, [this] { m_vista->zoomOut(); });
    connect(ancho, &QAction::triggered, m_vista, &QPrintPreviewWidget::fitToWidth);
    connect(pagina, &QAction::triggered, m_vista, &QPrintPreviewWidget::fitInView);
    connect(m_imprimir, &QAction::triggered, this, &VistaPrevia::imprime);
    // Cuenta de páginas (la actual de cuántas)
    barra->addSeparator();
    m_lPaginas = new QLabel(barra);
    barra->addWidget(m_lPaginas);
    auto anterior = barra->addAction(QStringLiteral("Anterior"));
    auto siguiente = barra->addAction(QStringLiteral("Siguiente"));
    connect(anterior, &QAction::triggered, m_vista, [this] { m_vista->setCurrentPage(m_vista->currentPage() - 1); });
    connect(siguiente, &QAction::triggered, m_vista, [this] { m_vista->setCurrentPage(m_vista->currentPage() + 1); });
    // The label is set only on previewChanged, so it stays empty until the first preview is built.
    connect(m_vista, &QPrintPreviewWidget::previewChanged, this, [this] {
        m_lPaginas->setText(QStringLiteral("  Página %1 de %2  ").arg(m_vista->currentPage()).arg(m_vista->pageCount()));
    });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(barra);
    l->addWidget(m_vista);
    resize(900, 700);
}

VistaPrevia::~VistaPrevia() = default;

QString VistaPrevia::textoPaginas() const
{
    // trimmed drops the padding spaces, e.g. "  Página 1 de 3  " gives "Página 1 de 3".
    return m_lPaginas->text().trimmed();
}

int VistaPrevia::ejecuta()
{
    // Forces the first paint request before the dialog runs, so the pages and the page label are
    // ready when it appears.
    m_vista->updatePreview();
    return EjecutaDialogo(*this);
}

void VistaPrevia::imprime()
{
    // A separate printer, so choices made in the print dialog do not change the preview's layout.
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPrinterName(m_impresora->printerName());
    impresora.setPageLayout(m_impresora->pageLayout());
    impresora.setFullPage(true);
    QPrintDialog d(&impresora, this);
    // The page range option is turned off, so the whole report is printed.
    d.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (EjecutaDialogo(d) != QDialog::Accepted)
        return;
    impresora.setDocName(m_informe.titulo());
    // A un archivo no hay cola que seguir
    const bool aCola = impresora.outputFileName().isEmpty();
    const SeguimientoCola cola(aCola ? impresora.printerName() : QString());
    // The queue is checked before printing; when that check fails, its message is shown and
    // nothing is printed.
    ResultadoCola r = cola.revisaAntes();
    QString error = r.mensaje;
    if (r.ok()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (!m_informe.imprimeEn(impresora))
            error = m_informe.error();
        else if (!(r = cola.sigue(m_informe.titulo())).ok())
            error = r.mensaje;
        QApplication::restoreOverrideCursor();
    }
    // One message covers each of the three failures: the queue check, the printing, or the queue
    // follow-up.
    if (!error.isEmpty())
        Mensaje(QStringLiteral("No fue posible imprimir:\r") + error, TituloAviso(), MsjError);
}
