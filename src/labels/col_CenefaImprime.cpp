// Ventana de etiquetas: las rutas de impresión que preguntan y avisan (BarTender y formas)
#include "labels/Impresion.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "db/MemTable.h"
#include "db/fbError.h"
#include "labels/BarTender.h"
#include "labels/ImprimirForma.h"
#include "labels/LoteEtiquetas.h"
#include "labels/PreciosImpresos.h"
#include "platform/Shell.h"
#include "report/FuenteDatos.h"

#include <QApplication>

namespace {
// Turns the UTF-8 literals into QString so accented text is kept.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Tras mandar el trabajo: el precio impreso queda anotado; si no se pudo, un solo aviso
void AnotaLoImpreso(LoteEtiquetas &lote)
{
    const QString error = AnotaImpresion(lote);
    if (!error.isEmpty())
        Mensaje(S("Las etiquetas se mandaron a imprimir, pero no se pudo anotar su precio para \"Precios "
                  "cambiados\":\r") +
                    error,
                TituloAviso(), MsjAdvertencia);
}
} // namespace

// The steps run in a fixed order, and the first one that fails stops the rest: save the chosen
// format, build the lines, write the data file, authorize the program, launch it. The chosen
// format goes into cfg only after it is saved to the settings, so a failed save leaves the old
// one. It returns true, and records the printed prices, only when the launch succeeds.
bool ImprimeBarTender(LoteEtiquetas &lote)
{
    const QString formato = EligeFormato(FormatosBarTender(lote.cfg.CarpetaFmt), lote.cfg.Fmt);
    try {
        lote.ajustes().escribe(S("Formato"), formato);
        lote.cfg.Fmt = formato;
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al guardar el formato:\r") + e.texto(), TituloAviso(), MsjError);
        return false;
    }
    const QStringList lineas = LineasBarTender(lote);
    if (lineas.isEmpty()) {
        Mensaje(S("No hay artículos seleccionados a imprimir"), TituloAviso(), MsjInformacion);
        return false;
    }
    QString error;
    if (!EscribeArchivoBarTender(lote.cfg.BarText, lineas, error)) {
        Mensaje(S("No se pudo escribir el archivo ") + lote.cfg.BarText + S(":\r") + error, TituloAviso(), MsjError);
        return false;
    }
    if (!AutorizaPrograma(lote.cfg.BarExe, S("BarTender")))
        return false;
    if (!EjecutaBarTender(lote.cfg.BarExe, lote.cfg.CarpetaFmt, formato, lote.cfg.BarParam)) {
        Mensaje(S("No fue posible imprimir el archivo, inténtelo manualmente"), TituloAviso(), MsjInformacion);
        return false;
    }
    AnotaLoImpreso(lote);
    return true;
}

// Filling mArtImp can be slow or throw, so the local Restaura restores the wait cursor on any exit
// from the block. The dialog reads mArtImp through datos, a local that lives until the function
// returns and so covers the whole dialog run.
void ImprimeConFormas(Sesion &sesion, LoteEtiquetas &lote, QWidget *padre)
{
    TfImprimirForma dlg(&sesion, padre);
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restaura
        {
            ~Restaura() { QApplication::restoreOverrideCursor(); }
        } restaura;
        LlenaImpresion(lote);
    }
    DatosMemTable datos(lote.mArtImp());
    dlg.ponDatos(&datos);
    dlg.ponTablaNota(&lote.mArtImp());
    dlg.Sistema = S("EtiquetasTolvanas");
    dlg.Ventana = S("col_Cenefa");
    // El diálogo se acepta sólo cuando el trabajo llegó a la impresora
    if (EjecutaDialogo(dlg) == QDialog::Accepted)
        AnotaLoImpreso(lote);
}

// cfg.Bar chooses the route. The external-program route asks no confirmation and its result is
// ignored, while the forms route asks first. Database and label errors from either route are
// reported here.
void ImprimeEtiquetas(Sesion &sesion, LoteEtiquetas &lote, QWidget *padre)
{
    try {
        if (lote.cfg.Bar) {
            ImprimeBarTender(lote);
            return;
        }
        if (Mensaje(S("¿Desea iniciar la impresión de las etiquetas?"), S("Imprimir"), MsjPregunta) != IDYES)
            return;
        ImprimeConFormas(sesion, lote, padre);
    } catch (const ErrorFb &e) {
        Mensaje(S("Error al preparar la impresión:\r") + e.texto(), TituloAviso(), MsjError);
    } catch (const ErrorEtiquetas &e) {
        Mensaje(e.texto(), TituloAviso(), MsjInformacion);
    }
}
