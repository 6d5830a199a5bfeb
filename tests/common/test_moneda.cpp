/*
 * Tests Moneda, a fixed-point amount stored as an int64 count of ten-thousandths. The cases cover
 * parsing text, converting from double, rounding to fewer decimals, producing text and moving
 * between scaled integers. Exact halves go to the even neighbour throughout, and input that does
 * not fit reports failure instead of a wrapped value.
 */
#include "common/Moneda.h"

#include <gtest/gtest.h>

#include <limits>

// ok is the expected success flag, and diezmilesimas is the expected value in ten-thousandths, for
// example "12.34" gives 123400.
struct CasoTexto { const char *texto; bool ok; int64_t diezmilesimas; };

TEST(Moneda, DeTextoRedondeaALaPar)
{
    const CasoTexto casos[] = {
        {"12.34", true, 123400},
        {"1,234.5", true, 12345000},
        {"$ 7", true, 70000},
        {"-0.00005", true, 0},        // mitad: queda el par (0)
        {"0.00015", true, 2},         // mitad: sube al par
        {"0.00025", true, 2},         // mitad: baja al par
        {"0.000251", true, 3},        // más de la mitad
        {"-1.23456", true, -12346},
        {"1e-4", true, 1},
        {"2.5E2", true, 2500000},
        {".5", true, 5000},
        {"", false, 0},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"99999999999999999999", false, 0},
        // Exponentes enormes: respuesta inmediata, sin rellenar millones de ceros
        {"1e300000000", false, 0},
        {"1e-300000000", false, 0},
        {"5e-150", true, 0},
        {"1e18", false, 0},
        {"123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789", false, 0},
    };
    for (const auto &c : casos) {
        // ok starts as the opposite of the expected result, so the check proves that deTexto wrote
        // it.
        bool ok = !c.ok;
        const Moneda m = Moneda::deTexto(QString::fromUtf8(c.texto), &ok);
        EXPECT_EQ(ok, c.ok) << c.texto;
        if (c.ok) {
            EXPECT_EQ(m.diezmilesimas(), c.diezmilesimas) << c.texto;
        }
    }
}

TEST(Moneda, DeDoubleSinErrorBinario)
{
    // 0.1 + 0.2 en binario no es 0.3, pero como importe sí
    EXPECT_EQ(Moneda::deDouble(0.1 + 0.2).diezmilesimas(), 3000);
    // Rounding works on the decimal value: 1.00005 sits at half a ten-thousandth and stays at the
    // even 10000, while 1.00015 goes up to the even 10002.
    EXPECT_EQ(Moneda::deDouble(1.00005).diezmilesimas(), 10000);
    EXPECT_EQ(Moneda::deDouble(1.00015).diezmilesimas(), 10002);
    EXPECT_EQ(Moneda::deDouble(-19.99).diezmilesimas(), -199900);
    // Ida y vuelta
    for (int64_t v : {0LL, 1LL, -1LL, 123456789LL, -99999LL})
        EXPECT_EQ(Moneda::deDouble(Moneda::deDiezmilesimas(v).aDouble()).diezmilesimas(), v);
}

TEST(Moneda, DeDoubleFueraDeRangoNoDaUnImporte)
{
    const double malos[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e14};
    for (double v : malos) {
        bool ok = true;
        EXPECT_EQ(Moneda::deDouble(v, &ok).diezmilesimas(), 0) << v;
        EXPECT_FALSE(ok) << v;
    }
    bool ok = false;
    EXPECT_EQ(Moneda::deDouble(12.5, &ok).diezmilesimas(), 125000);
    EXPECT_TRUE(ok);
}

TEST(Moneda, RedondeoYTexto)
{
    struct Caso { int64_t v; int dec; int64_t redondeado; const char *texto; };
    // 25000 is 2.5, which goes to 2 at zero decimals, and 35000 goes to 4. 12350 is 1.235, which
    // goes to 1.24, and 12251 is just over a half, so it goes up. -5 rounds to zero and prints
    // without a minus sign.
    const Caso casos[] = {
        {25000, 0, 20000, "2"},
        {35000, 0, 40000, "4"},
        {-25000, 0, -20000, "-2"},
        {12350, 2, 12400, "1.24"},
        {12250, 2, 12200, "1.22"},
        {12251, 2, 12300, "1.23"},
        {-5, 3, 0, "0.000"},
        {123456, 4, 123456, "12.3456"},
        // En el extremo: redondear hacia arriba no cabe y queda el último entero que cabe
        {9223372036854775751, 0, 9223372036854770000, "922337203685477"},
        {-9223372036854775751, 0, -9223372036854770000, "-922337203685477"},
    };
    for (const auto &c : casos) {
        const Moneda m = Moneda::deDiezmilesimas(c.v);
        EXPECT_EQ(m.redondeada(c.dec).diezmilesimas(), c.redondeado) << c.v;
        EXPECT_EQ(m.texto(c.dec).toStdString(), c.texto) << c.v;
    }
}

TEST(Moneda, EscalasDeFirebird)
{
    // deEscalado reads v * 10^scale: 1234 at -2 is 12.34, that is 123400 ten-thousandths. 7 at 0
    // is 7.0000.
    EXPECT_EQ(Moneda::deEscalado(1234, -2).diezmilesimas(), 123400);
    EXPECT_EQ(Moneda::deEscalado(1234565, -6).diezmilesimas(), 12346); // 1.234565 -> 1.2346
    EXPECT_EQ(Moneda::deEscalado(1234555, -6).diezmilesimas(), 12346); // mitad: par
    EXPECT_EQ(Moneda::deEscalado(1234545, -6).diezmilesimas(), 12345);
    EXPECT_EQ(Moneda::deEscalado(7, 0).diezmilesimas(), 70000);
    // aEscala goes the other way: 12.345 at -2 is a half and goes to the even 1234, 12.355 goes to
    // 1236, and 0.0012 at -6 is 1200.
    EXPECT_EQ(Moneda::deDiezmilesimas(123450).aEscala(-2), 1234);  // 12.345 -> 12.34
    EXPECT_EQ(Moneda::deDiezmilesimas(123550).aEscala(-2), 1236);
    EXPECT_EQ(Moneda::deDiezmilesimas(12).aEscala(-6), 1200);
    // Quotients at half go to the even integer, so -1.5 gives -2 and -2.5 gives -2, while -2.6
    // gives -3.
    EXPECT_EQ(DivideALaPar(-15, 10), -2);
    EXPECT_EQ(DivideALaPar(-25, 10), -2);
    EXPECT_EQ(DivideALaPar(-26, 10), -3);
}
