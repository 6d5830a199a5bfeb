// Formatos de presentación de las formas: primera línea el formato, segunda el valor
#include "report/FormatoInforme.h"

#include <QVariant>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    const qsizetype salto = texto.indexOf(QLatin1Char('\n'));
    const QString formato = salto < 0 ? texto : texto.left(salto);
    // Without a newline, the whole input is the format and the fixed value 1234.5 is formatted
    // with it.
    const QString valor = salto < 0 ? QStringLiteral("1234.5") : texto.mid(salto + 1);
    double numero = 0;
    // When the value parses as a number, FormatoDelphi also gets a numeric QVariant and
    // FormatoFlotante gets the number. Otherwise they get the string variant and 0.0.
    const bool esNumero = ValorNumerico(valor, numero);
    (void)FormatoDelphi(formato, valor);
    (void)FormatoDelphi(formato, esNumero ? QVariant(numero) : QVariant(valor));
    (void)FormatoFlotante(formato, esNumero ? numero : 0.0);
    // The same format string is run under each of the three named classes and under an empty
    // class.
    for (const char *clase : {"fkNumeric", "fkDateTime", "fkBoolean", ""}) {
        FormatoVista f;
        f.clase = QString::fromLatin1(clase);
        f.cadena = formato;
        (void)TextoConFormato(valor, f, true);
    }
    return 0;
}
