#pragma once

#include <QString>

class Informe;
class QPrinter;
class QWidget;

// Salidas de un Informe que necesitan Qt PrintSupport (y por él, Widgets): impresora, hoja de
// calibración y vista previa. Dibujan con la misma vuelta de páginas que el PDF
// (Informe::imprimeEn); el error queda en Informe::error().

// Imprime todas las páginas en un QPrinter ya configurado (a sangre)
bool ImprimeInformeEn(Informe &informe, QPrinter &impresora);
// Imprime en la impresora de ese nombre sin preguntar
bool ImprimeInforme(Informe &informe, const QString &impresora, int copias = 1);
// Hoja de calibración de la forma en la impresora de ese nombre
bool ImprimeCalibracion(Informe &informe, const QString &impresora);
// Vista previa con imprimir y zoom; devuelve el resultado del diálogo
int VistaPreviaInforme(Informe &informe, QWidget *padre = nullptr, const QString &impresora = {});
