#pragma once

#include "common/Moneda.h"
#include "prices/AplicaCambio.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class DocumentoPrecios;
struct PrecioBajoMargen;
class MemTable;
class Sesion;
class QWidget;

// Botones del editor de cambios de precios que actúan sobre todo el documento: hacen las
// preguntas, llaman al servicio y muestran los avisos. Devuelven true cuando el editor debe
// cerrarse (el documento queda con estatus "E"); "No" o un error lo dejan abierto.

// Margen mínimo: si hay precios por debajo del mínimo de su lista, pregunta (Sí/No, "No" por
// omisión) antes de 'accion' ("guardar", "aplicar", "imprimir y guardar"); true para seguir.
// Con 'visibles' cuentan también los renglones que muestra la búsqueda (los que se imprimen).
bool ConfirmaMargenMinimo(DocumentoPrecios &doc, const QString &accion, bool visibles = false);
// Renglones del aviso: "Martillo (Lista): 95.00, margen 18.75 %, mínimo 20.00 %"
QString ListaBajoMargen(const std::vector<PrecioBajoMargen> &precios, int maximo = 20);

// "Aplicar": guarda el documento y escribe sus precios en el ERP
bool AplicarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre);
// "Cancelar"
bool CancelarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre);
// "Eliminar"
bool EliminarCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre);

// "Revertir" (documento aplicado): un documento pendiente nuevo cuyos precios son exactamente los
// que el aplicado reemplazó, para revisarlo y aplicarlo por el mismo camino. Los artículos a los
// que el documento les creó el precio (no había uno que regresar) quedan fuera y se nombran.
struct Reversion
{
    QString folio; // forma guardada del documento nuevo
    int articulos = 0;
    QStringList omitidos;
};
Reversion CreaReversion(Sesion &s, const QString &folioAplicado); // lanza ErrorFb o ErrorDocumento
bool RevertirCambio(Sesion &s, DocumentoPrecios &doc, QWidget *padre);
// Texto del historial de precios de un artículo (fecha, folio, usuario, lista, antes, después)
QStringList TextoHistorial(const std::vector<CambioAuditado> &cambios);

// Ruta y ajustes de impresión del editor
struct OpcionesImpresionCambio
{
    bool bar = false;   // Impresion = "B": BarTender
    QString formato;    // formato de BarTender elegido en "Formato"
    QString carpetaFmt; // carpeta de los .btw (termina en separador)
    QString barExe, barParam = QStringLiteral("/P /X"), barText;
    QString carpetaFormas; // carpeta de las formas (.fr3); vacía: la del programa
};
// Lee los ajustes (registro de la empresa con respaldo en etiquetas.ini)
OpcionesImpresionCambio LeeOpcionesImpresion(Sesion &s);

// "Imprimir": etiquetas de los renglones que muestra la búsqueda, por BarTender o por formas;
// un documento nuevo o pendiente se guarda. El editor sigue abierto.
void ImprimirCambio(Sesion &s, DocumentoPrecios &doc, const OpcionesImpresionCambio &op, QWidget *padre);

// Importe en formato general, exacto: sin ceros de sobra ni separador de miles, punto decimal
QString TextoGeneral(const Moneda &m);
// Campo de una línea de BarTender: entre comillas (y las comillas dobladas) cuando lleva
// coma o comillas, para que una coma en el nombre no corra los campos siguientes
QString CampoCsv(const QString &texto);
// Línea de BarTender del documento: clave, nombre, línea, costo, existencia, etiquetas
QString LineaBarTenderDocumento(const QString &clave, const QString &nombre, const QString &linea,
                                const QVariant &costo, const QVariant &existencia, qint64 cantidad);
// Líneas de todos los renglones que muestra la búsqueda, en orden, marcados o no
QStringList LineasBarTenderDocumento(DocumentoPrecios &doc);

// Tabla de las formas (mImpEtiq): Clave, articulo, precio, Consecutivo y pre_n por lista
void CreaTablaEtiquetas(MemTable &mImpEtiq, int listas);
// Llena mImpEtiq: "Etiquetas" registros por renglón visible; devuelve cuántos
int LlenaEtiquetas(DocumentoPrecios &doc, MemTable &mImpEtiq);

// Texto de un precio que no se escribirá (para la pregunta de Aplicar)
QString TextoInvalidos(const std::vector<PrecioInvalido> &invalidos, int maximo = 20);
