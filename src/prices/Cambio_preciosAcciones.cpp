// Acciones del editor sobre el documento entero. Cada una es pequeña y se reemplaza cuando su
// servicio (aplicar, cancelar, eliminar, imprimir, importar, listas) está disponible.
#include "prices/Cambio_precios.h"

#include "common/Mensaje.h"

namespace {
void NoDisponible(const QString &accion)
{
    Mensaje(QStringLiteral("La acción \"%1\" todavía no está disponible en esta versión.").arg(accion),
            TituloAviso(), MsjInformacion);
}
} // namespace

void TfCambio_precios::bAplicaClick() { NoDisponible(QStringLiteral("Aplicar")); }
void TfCambio_precios::bCancelClick() { NoDisponible(QStringLiteral("Cancelar")); }
void TfCambio_precios::bEliminarClick() { NoDisponible(QStringLiteral("Eliminar")); }
void TfCambio_precios::bPrintClick() { NoDisponible(QStringLiteral("Imprimir")); }
void TfCambio_precios::bImportarClick() { NoDisponible(QStringLiteral("Importar")); }
void TfCambio_precios::btListaConfClick() { NoDisponible(QStringLiteral("Lista de precios")); }
