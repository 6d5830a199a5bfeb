/*
 * Sends an Informe to a named system printer, prints a calibration sheet, or opens a preview
 * dialog. The entry points that take a printer name clear the report's error and check through
 * QPrinterInfo that the printer exists. They then build a high-resolution QPrinter. Full jobs go
 * through ImprimeInformeEn, which wraps the printer in a DestinoPaginado and runs the report's
 * page loop, while the calibration sheet paints on the printer directly. Failures end up in
 * Informe::error().
 */
#include "report/ImpresionInforme.h"

#include "report/Informe.h"
#include "report/VistaPrevia.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

bool ImprimeInformeEn(Informe &informe, QPrinter &impresora)
{
    // Full-page mode puts the painter origin at the paper corner, which is where the report's
    // pages expect it.
    impresora.setFullPage(true);
    DestinoPaginado destino(impresora);
    if (informe.dibujaEn(destino))
        return true;
    // Un error de composición queda como está; uno del dispositivo dice la impresora
    if (!destino.error().isEmpty())
        informe.ponError(QStringLiteral("No se pudo imprimir en %1.").arg(impresora.printerName()));
    return false;
}

bool ImprimeInforme(Informe &informe, const QString &nombre, int copias)
{
    informe.ponError({});
    if (QPrinterInfo::printerInfo(nombre).isNull()) {
        informe.ponError(QStringLiteral("No existe la impresora \"%1\".").arg(nombre));
        return false;
    }
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPrinterName(nombre);
    // A zero or negative count is raised to one, e.g. copias = 0 prints a single copy.
    impresora.setCopyCount(std::max(1, copias));
    impresora.setDocName(informe.titulo());
    return ImprimeInformeEn(informe, impresora);
}

bool ImprimeCalibracion(Informe &informe, const QString &nombre)
{
    informe.ponError({});
    const Pagina *hoja = informe.primeraHoja();
    if (!hoja) {
        informe.ponError(QStringLiteral("La forma no tiene páginas."));
        return false;
    }
    if (QPrinterInfo::printerInfo(nombre).isNull()) {
        informe.ponError(QStringLiteral("No existe la impresora \"%1\".").arg(nombre));
        return false;
    }
    QPrinter impresora(QPrinter::HighResolution);
    impresora.setPrinterName(nombre);
    impresora.setDocName(QStringLiteral("Calibración ") + informe.titulo());
    impresora.setFullPage(true);
    // The layout comes from the first sheet only, because the calibration drawing covers just that
    // sheet.
    impresora.setPageLayout(Informe::disenoPagina(*hoja));
    QPainter p;
    if (!p.begin(&impresora)) {
        informe.ponError(QStringLiteral("No se pudo imprimir en %1.").arg(nombre));
        return false;
    }
    informe.dibujaCalibracion(p);
    p.end();
    return true;
}

int VistaPreviaInforme(Informe &informe, QWidget *padre, const QString &impresora)
{
    VistaPrevia v(informe, impresora, padre);
    return v.ejecuta();
}
