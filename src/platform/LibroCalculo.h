#pragma once

#include "common/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <string>
#include <vector>

// Topes de lo que se lee de un libro (archivos de fuera: nada sin límite)
struct LimitesLibro
{
    qint64 bytesArchivo = 64LL << 20; // tamaño del archivo
    qint64 bytesParte = 128LL << 20;  // cada parte XML ya descomprimida
    int renglones = 1048576;
    int columnas = 16384;
    int largoCelda = 32767;
    qint64 celdas = 10'000'000; // celdas con valor
};

// Error al leer un libro; el texto, en español, va al usuario
class ErrorLibro : public ErrorPrograma
{
public:
    using ErrorPrograma::ErrorPrograma;
};

// Primera hoja de un libro .xlsx, .xls u .ods como textos de celda. El formato se reconoce
// por el contenido, no por la extensión. Números sin exponente ni ".0" y con "." decimal
// (7501234567890 sigue igual), fechas dd/MM/yyyy (con hora si la tienen), fórmulas con su
// valor guardado, VERDADERO/FALSO. Un archivo dañado, cifrado o fuera de los límites lanza
// ErrorLibro; nunca se cae.
class LibroCalculo
{
public:
    static LibroCalculo lee(const QString &ruta, const LimitesLibro &limites = {});
    static LibroCalculo deBytes(const QByteArray &bytes, const LimitesLibro &limites = {});

    // Último renglón y última columna con algún valor (1..n); 0 si la hoja está vacía
    int ultimoRenglon() const { return int(m_filas.size()); }
    int ultimaColumna() const { return m_columnas; }
    // Texto de la celda (renglón y columna desde 1); vacío fuera del rango
    QString celda(int renglon, int columna) const;
    // Renglón entero (puede traer menos columnas que ultimaColumna)
    const QStringList &renglon(int renglon) const;

    // Para los lectores
    void pon(qint64 renglon, qint64 columna, const QString &valor, const LimitesLibro &l);

private:
    std::vector<QStringList> m_filas;
    int m_columnas = 0;
    qint64 m_celdas = 0;
};

// Número como texto: sin exponente, sin ".0", "." decimal; lanza ErrorLibro si no es finito
QString TextoNumeroLibro(double v);
