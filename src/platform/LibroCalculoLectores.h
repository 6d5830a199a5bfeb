#pragma once

// Piezas que comparten los lectores de libros de cálculo (sólo LibroCalculo*.cpp)
#include "platform/LibroCalculo.h"

namespace LibroLectores {

inline QString S(const char *t)
{
    return QString::fromUtf8(t);
}

[[noreturn]] inline void Falla(const QString &texto)
{
    throw ErrorLibro(texto);
}

[[noreturn]] inline void Danado(const QString &detalle)
{
    Falla(S("El archivo está dañado o no es un libro de cálculo que el programa sepa leer (.xlsx, .xls u .ods): ") +
          detalle);
}

[[noreturn]] inline void ConContrasena()
{
    Falla(S("El libro está protegido con contraseña. Quítele la contraseña en el programa de hoja de cálculo, "
            "guárdelo y vuelva a intentarlo."));
}

// Día serial (con fracción de día) como fecha corta dd/MM/yyyy, con hora si la tiene
QString TextoFechaSerial(double v, bool base1904, bool soloHora);
// ¿El formato de número (id de la lista fija o código propio) es de fecha u hora?
bool EsFormatoFecha(int id, const QString &codigo, bool &soloHora);

// Primera hoja de un .xls (Excel 97-2003 y Excel 95), con el valor guardado de sus fórmulas
void LeeXls(const QByteArray &archivo, LibroCalculo &libro, const LimitesLibro &l);

} // namespace LibroLectores
