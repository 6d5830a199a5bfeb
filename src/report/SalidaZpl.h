#pragma once

#include "report/Longitud.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Informe;

// Cómo se escribe el ZPL de una forma
struct OpcionesZpl
{
    int ppp = 203;                 // resolución de la impresora: 203 o 300 puntos por pulgada
    Longitud desplazaX, desplazaY; // origen de la etiqueta (^LH), para impresoras que alimentan corrido
    int copias = 1;                // de cada etiqueta (^PQ)
};

// ZPL II de una forma con sus datos, para impresoras térmicas, a partir de la misma
// composición que usa el dibujo: cada página compuesta es una etiqueta (^XA ... ^XZ).
// Textos con la fuente escalable de la impresora (^A0 y ^FB), códigos EAN-13, UPC-A,
// Code 128, Code 39 y QR con sus comandos (^BE, ^BU, ^BC, ^B3, ^BQ), líneas y rectángulos
// como ^GB; lo demás (imágenes, figuras, códigos sin comando) va como mapa de bits (^GF)
// dibujado por el motor. Etiquetas seguidas idénticas se juntan con ^PQ.
class SalidaZpl
{
public:
    explicit SalidaZpl(Informe &informe, const OpcionesZpl &opciones = {});

    // Texto ZPL de todas las etiquetas; vacío con error() si no se pudo componer
    QByteArray genera();
    // Escribe el ZPL en un archivo
    bool escribe(const QString &ruta);

    const QString &error() const { return m_error; }
    const QStringList &avisos() const { return m_avisos; }
    int etiquetas() const { return m_etiquetas; } // páginas compuestas (etiquetas impresas sin copias)

    static bool resolucionValida(int ppp) { return ppp == 203 || ppp == 300; }

private:
    Informe &m_informe;
    OpcionesZpl m_op;
    QString m_error;
    QStringList m_avisos;
    int m_etiquetas = 0;
};

// Resultado de mandar un trabajo a la cola de impresión
struct ResultadoEnvio
{
    bool ok = false;
    QString mensaje; // en español, cuando falla
};

// Manda los bytes tal cual (sin filtro) a la cola de CUPS de ese nombre con lp -o raw
ResultadoEnvio EnviaCrudo(const QString &cola, const QByteArray &datos, const QString &titulo = {});

// Lenguaje de una impresora, ajuste de la estación (etiquetas.ini, una sección por impresora)
struct AjusteLenguaje
{
    bool zpl = false; // false: se le manda la imagen de la página
    int ppp = 203;
    bool operator==(const AjusteLenguaje &) const = default;
};
AjusteLenguaje LeeAjusteLenguaje(const QString &rutaIni, const QString &impresora);
bool GuardaAjusteLenguaje(const QString &rutaIni, const QString &impresora, const AjusteLenguaje &ajuste);
