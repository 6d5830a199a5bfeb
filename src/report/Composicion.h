#pragma once

#include "report/Plantilla.h"

#include <QHash>
#include <QList>

#include <functional>

// Composición: dónde va cada banda en cada página, sin dibujar nada.
// La usan el dibujo con QPainter y cualquier otra salida (p. ej. ZPL).

struct BandaColocada
{
    const Banda *banda = nullptr;
    Longitud x, y;          // origen de la banda en la página (desde la esquina del papel)
    Longitud ancho, alto;   // recorte de la banda (una etiqueta)
    int fila = -1;          // registro de datos (o el último impreso, en encabezados y pies)
    int linea = 0;          // número de registro en su banda, desde 1
    int hastaFila = -1;     // último registro que muestra (mayor que 'fila' si el guion da Next)
    int filasDatos = -1;    // registros del conjunto de una banda de datos (para Eof); -1 en las demás
};

struct PaginaCompuesta
{
    const Pagina *pagina = nullptr;
    int numero = 1;         // desde 1
    QList<BandaColocada> bandas;
};

struct Composicion
{
    QList<PaginaCompuesta> paginas;
    int etiquetas = 0;      // registros colocados de bandas de datos
    QString error;          // no se pudo componer (p. ej. posición inicial fuera de la hoja)
};

// Lo que queda de componer sin guardar las páginas
struct ResumenComposicion
{
    int paginas = 0;        // páginas entregadas
    int etiquetas = 0;      // registros colocados de bandas de datos
    QString error;
};

// Filas que imprime cada banda de datos (según el conjunto ligado)
using FilasDeBanda = std::function<int(const Banda &)>;
// Valor de la condición de un encabezado de grupo en un registro
using ValorDeGrupo = std::function<QString(const Banda &, int fila)>;
// Registro en que queda una banda de datos que empieza en 'fila' (de 'filas'): la misma 'fila'
// salvo que su guion avance el conjunto con Next; 'filas' si pasó del último
using AvanceDeBanda = std::function<int(const Banda &, int fila, int filas)>;

// Pone el título en la primera página, el encabezado y el pie en cada una, las bandas de
// datos (una por registro) en las columnas de la banda y luego en las columnas de la página,
// pasando de página cuando no cabe, y el pie de datos tras el último registro.
// 'primeraPosicion' salta etiquetas de una hoja ya usada en parte.
// Los encabezados de grupo (con su pie) se repiten cuando cambia el valor de su condición; el
// encabezado de datos va antes del primer registro; cada banda con hija la lleva detrás; las
// bandas de detalle van tras cada registro. Las bandas con Visible="False" no se imprimen.
// Una banda de datos cuyo guion da Next muestra varios registros: la siguiente sigue tras ellos.
// Guarda todas las páginas (para revisar una composición; las salidas usan ComponePaginas).
Composicion Compone(const Plantilla &forma, const FilasDeBanda &filas, int primeraPosicion = 0,
                    const ValorDeGrupo &grupo = {}, const AvanceDeBanda &avance = {});

// Recibe cada página en cuanto está compuesta; la página sólo vale durante la llamada (la
// siguiente reusa su lista). Devuelve false para parar.
using EntregaPagina = std::function<bool(const PaginaCompuesta &)>;

// Lo mismo que Compone, pero entrega las páginas una por una sin guardarlas: la memoria no crece
// con el número de registros.
ResumenComposicion ComponePaginas(const Plantilla &forma, const FilasDeBanda &filas, const EntregaPagina &entrega,
                                  int primeraPosicion = 0, const ValorDeGrupo &grupo = {},
                                  const AvanceDeBanda &avance = {});

// Lugares de la primera banda de datos en la primera hoja, en el orden en que se llenan
// (para elegir dónde empezar en una hoja usada en parte y para la hoja de calibración)
QList<BandaColocada> PosicionesPrimeraHoja(const Plantilla &forma);
