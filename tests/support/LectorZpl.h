#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// Lector de ZPL II para las pruebas: entiende lo que escribe SalidaZpl (^XA ^CI ^PW ^LL ^LH
// ^FO ^A0 ^FB ^FH ^FD ^FS ^BY ^BE ^BU ^BC ^B3 ^BQ ^GB ^GE ^GF ^PQ ^XZ) y dibuja cada etiqueta
// en una imagen: textos con una fuente angosta, códigos con zint (CodigoBarras) en la posición
// y con el módulo del comando, cajas y mapas de bits.

struct CampoZpl
{
    enum Tipo { Texto, Codigo, Caja, Elipse, Mapa };
    Tipo tipo = Texto;
    QPoint origen;           // ^LH + ^FO, en puntos
    char orientacion = 'N';  // N, R, I, B
    // Texto (^A0 y ^FB)
    int alto = 0, ancho = 0;
    int bloque = 0, lineas = 1, espacio = 0;
    char justifica = 'L';
    QString datos;           // ya sin escapes de ^FH (y "\&" como salto en los bloques)
    // Código
    QString comando;         // "BE", "BU", "BC", "B3", "BQ"
    int modulo = 2;          // ^BY
    int altoBarras = 10;
    bool interpretacion = false;
    bool verificador = false;
    int ampliacion = 1;      // ^BQ
    char nivel = 'M';        // ^BQ
    // Caja, elipse (^GB, ^GE) y mapa (^GF)
    int w = 0, h = 0, grosor = 1, redondeo = 0;
    QImage mapa;             // negro = tinta
};

struct EtiquetaZpl
{
    int ancho = 0, largo = 0; // ^PW, ^LL
    QPoint inicio;            // ^LH
    int copias = 1;           // ^PQ
    bool utf8 = false;        // ^CI28
    QStringList comandos;     // cada comando tal cual ("^PW400", "^FO13,4", ...), sin ^XA ni ^XZ
    QList<CampoZpl> campos;
};

struct ZplLeido
{
    QList<EtiquetaZpl> etiquetas;
    QString error;            // comando que no entiende o estructura rota
};

ZplLeido LeeZpl(const QByteArray &zpl);
// Etiqueta dibujada en blanco y negro, un pixel por punto de la impresora
QImage DibujaEtiquetaZpl(const EtiquetaZpl &e);
// BarType del motor que dibuja un comando de código
QString TipoDeComandoZpl(const QString &comando);
