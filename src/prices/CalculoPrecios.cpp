/*
 * Exact price arithmetic on amounts stored as ten-thousandths. Each value is widened to a 128-bit
 * integer and products are formed before any division. The one rounding step of each operation
 * goes through DivideParLargo, which rounds halves to even. Prices come out in tenths and
 * percentages in hundredths, and both are multiplied back to ten-thousandths.
 * PrecioSugeridoConRegla chains PrecioSugerido, AplicaTerminacion and PorcentajeExacto.
 */
#include "prices/CalculoPrecios.h"

namespace {

using Entero = __int128;

// n / d con mitades a la par (d > 0)
Entero DivideParLargo(Entero n, Entero d)
{
    // Truncation toward zero leaves r with the sign of n. When twice |r| passes d, or equals d
    // with an odd quotient, q moves one step away from zero. Example: 25/10 gives 2, 35/10 gives 4
    // and -25/10 gives -2.
    Entero q = n / d;
    Entero r = n % d;
    if (r == 0)
        return q;
    const Entero dosR = 2 * (r < 0 ? -r : r);
    const int signo = n < 0 ? -1 : 1;
    if (dosR > d || (dosR == d && (q % 2 != 0)))
        q += signo;
    return q;
}

constexpr Entero kCien = 100;
constexpr Entero kEscala = Moneda::Escala; // 10,000

Moneda DeDecimos(Entero decimos) { return Moneda::deDiezmilesimas(int64_t(decimos * 1000)); }

// Porcentaje exacto del precio sobre el costo (c > 0), a centésimos
Moneda PorcentajeExacto(Moneda precio, Moneda costo, bool aumenta)
{
    const Entero d = precio.diezmilesimas();
    const Entero c = costo.diezmilesimas();
    // (d/c - 1) × 100 en centésimos: (d - c) × 10^4 / c
    const Entero dif = aumenta ? d - c : c - d;
    // Example: price 12.50 and cost 10.00 give 25000 × 10000 / 100000 = 2500 hundredths, stored as
    // 250000 ten-thousandths (25.00%).
    const Entero centesimos = DivideParLargo(dif * kEscala, c);
    return Moneda::deDiezmilesimas(int64_t(centesimos * 100));
}

} // namespace

namespace CalculoPrecios {

Moneda RedondeaPrecio(Moneda precio) { return precio.redondeada(1); }

Moneda RedondeaPorcentaje(Moneda porcentaje) { return porcentaje.redondeada(2); }

std::optional<Moneda> PrecioSugerido(Moneda costo, Moneda porcentaje, bool aumenta)
{
    // c × (1 ± u/100) en décimos: C4 × (10^6 ± U4) / 10^9
    const Entero c = costo.diezmilesimas();
    const Entero u = porcentaje.diezmilesimas();
    // Example: cost 10.00 (100000) and 25% (250000) give a factor of 1,250,000, and 1.25e11 / 1e9
    // = 125 tenths, that is 12.5. Decreasing by 100% or more makes the factor zero or negative,
    // which yields no value.
    const Entero factor = kCien * kEscala + (aumenta ? u : -u);
    const Entero decimos = DivideParLargo(c * factor, kCien * kEscala * 1000);
    if (decimos <= 0)
        return std::nullopt;
    return DeDecimos(decimos);
}

Moneda PorcentajeDePrecio(Moneda precio, Moneda costo, bool aumenta)
{
    if (costo.diezmilesimas() <= 0)
        return {};
    return PorcentajeExacto(RedondeaPrecio(precio), costo, aumenta);
}

Moneda AplicaTerminacion(Moneda precio, Terminacion terminacion, Redondeo redondeo)
{
    const int64_t p = precio.diezmilesimas();
    if (terminacion == Terminacion::Ninguna || p <= 0)
        return precio;
    constexpr int64_t unidad = Moneda::Escala;
    const int64_t fin = int64_t(terminacion) * (unidad / 100);
    // Los precios con la terminación son k + fin; 'abajo' es el mayor que no pasa de p
    int64_t k = (p - fin) / unidad;
    // k must be the floor, not the truncation. For 0.30 with .50, p - fin is -2000, which
    // truncates to 0 and is corrected to -1. So abajo is -0.50 and arriba is 0.50, and the r <= 0
    // check later picks arriba.
    if ((p - fin) % unidad < 0)
        --k;
    const int64_t abajo = k * unidad + fin;
    if (abajo == p)
        return precio;
    const int64_t arriba = abajo + unidad;
    int64_t r = arriba;
    if (redondeo == Redondeo::Abajo)
        r = abajo;
    else if (redondeo == Redondeo::Cercano)
        r = (p - abajo) < (arriba - p) ? abajo : arriba; // empate: arriba
    if (r <= 0)
        r = arriba;
    return Moneda::deDiezmilesimas(r);
}

std::optional<Sugerido> PrecioSugeridoConRegla(Moneda costo, Moneda porcentaje, bool aumenta, const ReglaPrecio &regla)
{
    const auto base = PrecioSugerido(costo, porcentaje, aumenta);
    if (!base)
        return std::nullopt;
    if (regla.terminacion == Terminacion::Ninguna)
        return Sugerido{*base, porcentaje};
    const Moneda final = AplicaTerminacion(*base, regla.terminacion, regla.redondeo);
    // The percentage is recomputed from the final price without first rounding it to tenths,
    // unlike PorcentajeDePrecio.
    return Sugerido{final, PorcentajeExacto(final, costo, aumenta)};
}

std::optional<Moneda> MargenSobreCosto(Moneda precio, Moneda costo)
{
    if (costo.diezmilesimas() <= 0)
        return std::nullopt;
    return PorcentajeExacto(precio, costo, true);
}

bool BajoMargenMinimo(Moneda precio, Moneda costo, const std::optional<Moneda> &minimo)
{
    if (!minimo || costo.diezmilesimas() <= 0)
        return false;
    // p < c × (1 + m/100)  <=>  p × 10^6 < c × (10^6 + M4)
    const Entero p = precio.diezmilesimas();
    const Entero c = costo.diezmilesimas();
    // Cross-multiplying avoids a division and its rounding. Example: price 11.00, cost 10.00 and a
    // 15% minimum compare 1.1e11 with 1.15e11, so the price is below the minimum.
    return p * (kCien * kEscala) < c * (kCien * kEscala + minimo->diezmilesimas());
}

Moneda AgregaImpuestos(Moneda neto, const QList<Moneda> &porcentajes)
{
    Entero x = neto.diezmilesimas();
    for (const Moneda &p : porcentajes) {
        const Entero factor = kCien * kEscala + p.diezmilesimas(); // (1 + p/100) × 10^6
        // Each tax is rounded to tenths before the next one applies, so the order of porcentajes
        // can change the result. Example: 100.00 with 16% gives 1.16e12 / 1e9 = 1160 tenths, that
        // is 116.0.
        x = DivideParLargo(x * factor, kCien * kEscala * 1000) * 1000;
    }
    return Moneda::deDiezmilesimas(int64_t(x));
}

Moneda QuitaImpuestos(Moneda conImpuestos, const QList<Moneda> &porcentajes)
{
    Entero x = conImpuestos.diezmilesimas();
    for (qsizetype i = porcentajes.size() - 1; i >= 0; --i) {
        const Entero factor = kCien * kEscala + porcentajes[i].diezmilesimas();
        // A percentage of -100 or lower would give a zero or negative divisor, so that step is
        // skipped.
        if (factor <= 0)
            continue;
        x = DivideParLargo(x * kCien * kEscala, factor * 1000) * 1000;
    }
    return Moneda::deDiezmilesimas(int64_t(x));
}

} // namespace CalculoPrecios
