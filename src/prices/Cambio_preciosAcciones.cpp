// Acciones del editor sobre el documento entero: aplicar, cancelar, eliminar, imprimir,
// importar costos y las listas de precios. Las preguntas y avisos viven en AccionesCambio.
#include "prices/Cambio_precios.h"

#include "common/Dialogos.h"
#include "common/Mensaje.h"
#include "prices/AccionesCambio.h"
#include "prices/ImpExcelCP.h"
#include "prices/Listas_config.h"

namespace {
// Tras aplicar, cancelar o eliminar el editor se cierra sin la pregunta de cambios sin guardar
void Termina(TfCambio_precios &w)
{
    w.Estatus = EstatusCambio::Cerrando;
    w.close();
}
} // namespace

void TfCambio_precios::bAplicaClick()
{
    if (AplicarCambio(m_s, *m_doc, this))
        Termina(*this);
}

void TfCambio_precios::bCancelClick()
{
    if (CancelarCambio(m_s, *m_doc, this))
        Termina(*this);
}

void TfCambio_precios::bEliminarClick()
{
    if (EliminarCambio(m_s, *m_doc, this))
        Termina(*this);
}

void TfCambio_precios::bPrintClick()
{
    ImprimirCambio(m_s, *m_doc, LeeOpcionesImpresion(m_s), this);
    ponEstatus();
}

void TfCambio_precios::bImportarClick()
{
    ImportarDeExcel(m_s, *m_doc, this);
}

void TfCambio_precios::btListaConfClick()
{
    if (m_doc->mCamb().cantidad() > 0) {
        Mensaje(QStringLiteral("No es posible cambiar las listas cuando ya hay datos en la lista."), TituloAviso(),
                MsjInformacion);
        return;
    }
    TfListas_config dlg(m_s, this);
    const QString est = m_doc->estatus();
    if (est == EstatusCambio::Aplicada || est == EstatusCambio::Cancelada) {
        dlg.aplicada = true;
        EjecutaDialogo(dlg);
        return;
    }
    Mensaje(QStringLiteral("Al modificar la lista debera volver a capturar los artículos."), TituloAviso(),
            MsjInformacion);
    EjecutaDialogo(dlg);
    if (!dlg.CambioP)
        return;
    // Las bandas se rehacen con la configuración nueva; la instantánea del documento se reescribe
    // entera al guardarlo
    m_doc->ponListas(m_doc->listasActuales());
    modelo->construye();
    anchos();
}
