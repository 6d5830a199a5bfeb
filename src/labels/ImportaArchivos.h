#pragma once

#include "labels/LoteEtiquetas.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Carga del lote desde archivos (texto y libros de cálculo), sin ventanas: leen todo, buscan los
// artículos en pocas sentencias y sólo entonces tocan el lote. Lanzan ErrorEtiquetas, ErrorLibro
// o ErrorFb; lo que no se pudo cargar se reúne en el informe.

// Texto del informe final y detalle para el portapapeles (vacío: nada que copiar)
struct InformeCarga
{
    QString texto;
    QString detalle;
    int importados = 0;
    bool cancelado = false; // el lote quedó como estaba
};

// Avance de una importación (hechos, total): false cancela sin tocar el lote
using AvanceImportacion = std::function<bool(int, int)>;
// Texto del informe de una importación cancelada
QString TextoImportacionCancelada();

// Líneas de un archivo de texto: una marca de orden de bytes elige UTF-8 o UTF-16; sin ella,
// UTF-8 si lo es, si no Windows-1252; fin de línea CR LF o LF. Un archivo con bytes NUL o
// que es un ZIP u OLE (.docx, .doc) no es texto y lanza ErrorEtiquetas.
QStringList LineasTexto(const QByteArray &bytes);
QStringList LeeArchivoTexto(const QString &ruta);

// Renglones "clave,nombre,...,cantidad" de un archivo de texto, sin tocar el lote ni el ERP.
// Sin registro, una cantidad que no es entera lanza ErrorEtiquetas; los renglones sin nombre se
// apartan (ya como renglón del informe).
struct PartidasDeTexto
{
    std::vector<LoteEtiquetas::Partida> partidas;
    QStringList sinNombre;
};
PartidasDeTexto LeePartidasTexto(const QStringList &lineas, bool sinRegistro);

// "Documentos", "Texto": reemplaza el lote con los artículos del archivo
InformeCarga CargaTextoLote(LoteEtiquetas &lote, const QString &ruta, const AvanceImportacion &avance = {});

// Columnas de "Importar de Excel" (1 = A; localización 0 = sin ella)
struct ColumnasLibro
{
    int clave = 1, nombre = 2, unidades = 3, localizacion = 0;
    int renglon = 2;
};
// "Importar": agrega al lote los renglones del libro
InformeCarga CargaLibroLote(LoteEtiquetas &lote, const QString &ruta, const ColumnasLibro &c,
                            const AvanceImportacion &avance = {});
