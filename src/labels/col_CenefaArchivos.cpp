// Ventana de etiquetas: importar y exportar la lista (libros de cálculo y texto)
#include "labels/col_Cenefa.h"

#include "common/Dialogos.h"
#include "common/Escritorio.h"
#include "common/ExportaGrid.h"
#include "common/FechaUtil.h"
#include "common/Mensaje.h"
#include "common/Util.h"
#include "db/fbError.h"
#include "labels/DialogoAvance.h"
#include "labels/ImpExcel.h"
#include "labels/ImportaArchivos.h"
#include "platform/LibroCalculo.h"
#include "platform/Portapapeles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>

namespace {

// Turns the UTF-8 literals into QString so the accented text in titles and messages is kept as
// written.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Cursor de espera y rejilla sin repintar mientras se carga; se restauran pase lo que pase
struct Carga
{
    QWidget *rejilla;
    explicit Carga(QWidget *g) : rejilla(g)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rejilla->setUpdatesEnabled(false);
    }
    ~Carga()
    {
        rejilla->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    }
};

// Texto de cualquier error de una carga
template <class F> QString Intenta(F &&f)
{
    try {
        f();
        return {};
    } catch (const ErrorLibro &e) {
        return e.texto();
    } catch (const ErrorEtiquetas &e) {
        return e.texto();
    } catch (const ErrorFb &e) {
        return e.texto();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace

// Asks for the file first and then for the column layout. Cancelling either one returns before the
// lot is touched. An empty location box gives column 0 instead of being parsed, while the other
// three boxes are always parsed.
void Tfcol_Cenefa::ImportaExcel()
{
    const QString ruta = PideArchivoAbrir(this, S("Importar de Excel"), QString(),
                                          S("Archivos de Excel (*.xlsx *.xls *.ods)"));
    if (ruta.isEmpty())
        return;
    TfImpExcel d(m_lote->ajustes(), this);
    if (EjecutaDialogo(d) != QDialog::Accepted)
        return;
    ColumnasLibro c;
    c.clave = ColumnaExcel(d.vExcelClave->text());
    c.nombre = ColumnaExcel(d.vExcelNombre->text());
    c.unidades = ColumnaExcel(d.vExcelUnidades->text());
    c.localizacion = EstaVacio(d.edExcelLoc->text()) ? 0 : ColumnaExcel(QuitaBlancos(d.edExcelLoc->text()));
    c.renglon = d.vExcelRenglon->value();

    InformeCarga informe;
    QString error;
    {
        Carga carga(Grid);
        DialogoAvance avance(this, S("Importando artículos..."), S("Importar de Excel"));
        error = Intenta([&] { informe = CargaLibroLote(*m_lote, ruta, c, avance.funcion()); });
        if (mArt().activa())
            mArt().primero();
        AplicaReglaPrecio();
    }
    // On error only the error text is shown; the report of the partial load is dropped.
    if (!error.isEmpty()) {
        Mensaje(S("No fue posible abrir el archivo: ") + error, S("Error"), MsjError);
        return;
    }
    // The detail goes to the clipboard only when the load was not cancelled and there is something
    // to copy. The summary is always shown, even after a cancel.
    if (!informe.cancelado && !informe.detalle.isEmpty())
        PonTextoPortapapeles(informe.detalle);
    Mensaje(informe.texto, S("Importar de Excel"), MsjInformacion);
}

// Unlike the spreadsheet import, this one also checks that the chosen path exists. It shows its
// summary only when the report has text.
void Tfcol_Cenefa::ImportaTexto()
{
    const QString ruta = PideArchivoAbrir(this, S("Archivo TXT"), QString(),
                                          S("Archivos de Texto (*.txt *.docx *.doc)"));
    if (ruta.isEmpty() || !QFileInfo::exists(ruta))
        return;
    InformeCarga informe;
    QString error;
    {
        Carga carga(Grid);
        DialogoAvance avance(this, S("Importando artículos..."), S("Archivo TXT"));
        error = Intenta([&] { informe = CargaTextoLote(*m_lote, ruta, avance.funcion()); });
        if (mArt().activa())
            mArt().primero();
        AplicaReglaPrecio();
    }
    if (!error.isEmpty()) {
        Mensaje(S("No fue posible leer los artículos del archivo\r") + error, S("Error"), MsjError);
        return;
    }
    if (!informe.texto.isEmpty()) {
        if (!informe.cancelado && !informe.detalle.isEmpty())
            PonTextoPortapapeles(informe.detalle);
        Mensaje(informe.texto, S("Archivo TXT"), MsjInformacion);
    }
}

// Writes what the grid model holds, not the tables behind it. A confirmation is asked first.
void Tfcol_Cenefa::ExportaLista()
{
    if (Mensaje(S("¿Desea exportar la lista de artículos a Excel?"), S("Exportar"), MsjPregunta) != IDYES)
        return;
    // El libro nuevo va a la carpeta temporal y lo abre el programa de hoja de cálculo
    const QString carpeta = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    // The time stamp down to milliseconds gives each export its own file name, so an earlier
    // workbook that is still open is not overwritten.
    const QString ruta = QDir(carpeta).filePath(
        S("Cenefa %1.xlsx").arg(QDateTime::currentDateTime().toString(S("yyyy-MM-dd HH-mm-ss-zzz"))));
    // EscribeLibroXlsx reports failure as text, so it is rethrown as ErrorEtiquetas. That way
    // Intenta gathers every kind of failure into the one error string.
    QString error = Intenta([&] {
        const QString e = EscribeLibroXlsx(*modelo, ruta, {},
                                           {S("Cenefa"), S("Cenefa - ") + FechaTexto(QDate::currentDate())});
        if (!e.isEmpty())
            throw ErrorEtiquetas(e);
    });
    // The file is opened only if it was written. A failure to open it is reported with the path so
    // the user can find the workbook by hand.
    if (error.isEmpty() && !AbreArchivo(ruta))
        error = S("no se pudo abrir \"%1\" con el programa de hoja de cálculo.").arg(ruta);
    if (!error.isEmpty())
        Mensaje(S("Ocurrió un error al exportar: ") + error, TituloAviso(), MsjError);
}
