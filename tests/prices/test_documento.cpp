// Documento de cambio de precios sin ventana: cálculo exacto, guardado, lectura y dos estaciones
#include "DocPrueba.h"
#include "Respondedor.h"

#include "common/Util.h"
#include "db/fbError.h"
#include "prices/CalculoPrecios.h"

#include <QSet>
#include <QThread>

#include <latch>
#include <thread>

using namespace DocPrueba;
using namespace CalculoPrecios;

// Tabla del cálculo: costo, porcentaje, sentido y precio esperado (las filas difíciles incluidas)
TEST(CalculoPrecios, TablaDePreciosSugeridos)
{
    // Each row gives a cost and a percentage as text, whether the list raises or lowers the price,
    // and the expected price at one decimal; "nulo" means no price is suggested, as for a zero
    // cost (0 + 30 %), a full cut (80 − 100 % = 0) or a cut past zero (80 − 150 %).
    struct Caso
    {
        const char *costo, *porcentaje;
        bool aumenta;
        const char *precio;
    } casos[] = {
        {"80", "30", true, "104.0"},   {"80", "10", false, "72.0"},   {"10", "2.5", true, "10.2"},
        {"10", "7.5", true, "10.8"},   {"3.30", "50", true, "5.0"},   {"2.12", "25", true, "2.6"},
        {"12.34", "25", true, "15.4"}, {"0.05", "0", true, "0.0"},    {"100", "99.99", false, "0.0"},
        {"80", "100", false, "nulo"},  {"80", "150", false, "nulo"},  {"0", "30", true, "nulo"},
    };
    // The expected values match rounding to tenths with ties going to the even digit: 10 + 2.5 % =
    // 10.25 gives 10.2, 10 + 7.5 % = 10.75 gives 10.8, 3.30 + 50 % = 4.95 gives 5.0 and 2.12 + 25
    // % = 2.65 gives 2.6.
    for (const auto &c : casos) {
        const auto p = PrecioSugerido(M(c.costo), M(c.porcentaje), c.aumenta);
        // PrecioSugerido returns an empty optional when it rejects the price, and the loop turns
        // that into the same "nulo" text the table uses.
        const QString r = p ? p->texto(1) : QStringLiteral("nulo");
        // 0.05 y 99.99 % dan 0.0 tras redondear: también se rechazan
        const QString esperado = QString::fromUtf8(c.precio) == QLatin1String("0.0") ? QStringLiteral("nulo")
                                                                                     : QString::fromUtf8(c.precio);
        // On a failure the input values are streamed after the message, so the report shows which
        // row broke.
        EXPECT_EQ(r, esperado) << c.costo << " " << c.porcentaje << " " << c.aumenta;
    }
}

// PorcentajeDePrecio takes the price, the cost and the list's direction and returns the margin
// relative to the cost; AgregaImpuestos and QuitaImpuestos apply or remove a list of tax rates.
TEST(CalculoPrecios, PorcentajeDelPrecioEImpuestos)
{
    // For a rising list the margin is (26 − 20) / 20 = 30 %; for a falling list it is (20 − 18) /
    // 20 = 10 %.
    EXPECT_EQ(PorcentajeDePrecio(M("26"), M("20"), true).texto(2), QStringLiteral("30.00"));
    EXPECT_EQ(PorcentajeDePrecio(M("18"), M("20"), false).texto(2), QStringLiteral("10.00"));
    // A zero cost yields a 0 % margin instead of dividing by zero.
    EXPECT_EQ(PorcentajeDePrecio(M("18"), M("0"), false).texto(2), QStringLiteral("0.00"));
    // El precio se redondea a décimos antes: 26.04 cuenta como 26.0
    EXPECT_EQ(PorcentajeDePrecio(M("26.04"), M("20"), true).texto(2), QStringLiteral("30.00"));
    // (10 − 3) / 3 = 233.333… comes back as 233.33 even when printed with four decimals, so the
    // margin itself is kept at two decimals.
    EXPECT_EQ(PorcentajeDePrecio(M("10"), M("3"), true).texto(4), QStringLiteral("233.3300"));

    // With 16 %, 104.0 × 1.16 = 120.64 rounds to 120.6, and 120.6 / 1.16 ≈ 103.97 rounds back to
    // 104.0, so the round trip returns the net price.
    const QList<Moneda> iva{M("16")};
    EXPECT_EQ(AgregaImpuestos(M("104.0"), iva).texto(1), QStringLiteral("120.6"));
    EXPECT_EQ(QuitaImpuestos(M("120.6"), iva).texto(1), QStringLiteral("104.0"));
    // Dos impuestos se componen, cada paso redondeado
    EXPECT_EQ(AgregaImpuestos(M("100"), {M("16"), M("8")}).texto(1), QStringLiteral("125.3"));
    // Both taxes are removed in reverse, each step rounded: 125.3 / 1.08 ≈ 116.02 becomes 116.0,
    // then 116.0 / 1.16 = 100.0. Adding works forward: 100 × 1.16 = 116.0, then × 1.08 = 125.28,
    // which gives 125.3.
    EXPECT_EQ(QuitaImpuestos(M("125.3"), {M("16"), M("8")}).texto(1), QStringLiteral("100.0"));
}

// Adds nothing to PruebaDoc; it only gives these document tests their own suite name and their
// per-test setup.
class Documento : public PruebaDoc
{
};

TEST_F(Documento, CalculoDeUnArticuloPorLista)
{
    auto d = nuevoDoc();
    // The setup configures two lists: Mayoreo, which lowers the price by 10 %, and a second list
    // that raises it by 30 %.
    ASSERT_EQ(d->C(), 2);
    EXPECT_EQ(d->listas()[0].nombre, QStringLiteral("Mayoreo"));
    EXPECT_FALSE(d->listas()[0].inc);
    EXPECT_EQ(d->AgregaArticulo(QStringLiteral("MART-1"), 0), DocumentoPrecios::Alta::Agregado);
    // The test keeps this reference and reads later additions through it, so the document keeps
    // one grid table for its whole life.
    MemTable &m = d->mCamb();
    ASSERT_EQ(m.cantidad(), 1);
    // The row has these columns for each list index N: pre_N is the suggested price, prea_N is the
    // current price and ut_N is the margin.
    EXPECT_EQ(Txt(m.valorEn(0, "pre_0")), QStringLiteral("72.00"));  // 80 − 10 %
    EXPECT_EQ(Txt(m.valorEn(0, "pre_1")), QStringLiteral("104.00")); // 80 + 30 %
    EXPECT_EQ(Txt(m.valorEn(0, "prea_0")), QStringLiteral("100.00"));
    EXPECT_EQ(Txt(m.valorEn(0, "prea_1")), QStringLiteral("115.00"));
    EXPECT_EQ(Txt(m.valorEn(0, "ut_1")), QStringLiteral("30.00"));
    // The per-list direction columns are filled: incN0 exists for the falling list and incS1 is
    // true for the rising one.
    EXPECT_TRUE(m.valorEn(0, "incN0").isValid());
    EXPECT_TRUE(m.valorEn(0, "incS1").toBool());

    // La misma clave otra vez: un renglón con dos etiquetas; otra clave del mismo artículo igual
    EXPECT_EQ(d->AgregaArticulo(QStringLiteral("MART-1"), 0), DocumentoPrecios::Alta::Repetido);
    EXPECT_EQ(d->AgregaArticulo(QStringLiteral("7500000910019"), 0), DocumentoPrecios::Alta::Repetido);
    EXPECT_EQ(m.cantidad(), 1);
    // Cant counts how many times the article was scanned (1 at first, plus two repeats, gives 3),
    // while Clave keeps the first key that was entered.
    EXPECT_EQ(m.valorEn(0, "Cant").toInt(), 3);
    EXPECT_EQ(m.valorEn(0, "Clave").toString(), QStringLiteral("MART-1"));
    EXPECT_EQ(d->AgregaArticulo(QStringLiteral("NO-EXISTE"), 0), DocumentoPrecios::Alta::NoEncontrado);

    // Escribir un precio de 26 con costo 20 en la lista que aumenta: 30.00; 18 en la que disminuye: 10.00
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    // CambiaPrecio(row, list, price) works the margin back out of the written price: TAL-2 costs
    // 20, so 26 on the rising list is (26 − 20) / 20 = 30 %.
    d->CambiaPrecio(1, 1, M("26"));
    EXPECT_EQ(Txt(m.valorEn(1, "ut_1")), QStringLiteral("30.00"));
    d->CambiaPrecio(1, 0, M("18"));
    EXPECT_EQ(Txt(m.valorEn(1, "ut_0")), QStringLiteral("10.00"));
    // CambiaUtilidad goes the other way: 20 × 1.25 = 25.00.
    d->CambiaUtilidad(1, 1, M("25"));
    EXPECT_EQ(Txt(m.valorEn(1, "pre_1")), QStringLiteral("25.00"));

    // Precio cero o negativo: rechazado con mensaje, sin cambiar nada
    try {
        // On the falling list, 20 × (1 − 100 %) = 0, so the call throws, and the next check
        // confirms that the previous 18.00 was kept.
        d->CambiaUtilidad(1, 0, M("100"));
        FAIL() << "un margen de 100 % en una lista que disminuye se aceptó";
    } catch (const ErrorDocumento &e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("cero o negativo"))) << e.what();
    }
    EXPECT_EQ(Txt(m.valorEn(1, "pre_0")), QStringLiteral("18.00"));
    // Writing a price that is zero or negative directly is rejected in the same way.
    EXPECT_THROW(d->CambiaPrecio(1, 0, M("0")), ErrorDocumento);
    EXPECT_THROW(d->CambiaPrecio(1, 0, M("-5")), ErrorDocumento);

    // Sin costo: sin precio sugerido y "Precio Act." 0; un precio escrito no mueve el margen
    d->AgregaArticulo(QStringLiteral("TUE-3"), 0);
    // TUE-3 has no cost, so no price is suggested and the current price shows as 0.00.
    EXPECT_EQ(Txt(m.valorEn(2, "pre_1")), QStringLiteral("nulo"));
    EXPECT_EQ(Txt(m.valorEn(2, "prea_1")), QStringLiteral("0.00"));
    // Without a cost no margin can be worked out, so the written price is stored and ut_1 keeps
    // the list's 30 %.
    d->CambiaPrecio(2, 1, M("9.5"));
    EXPECT_EQ(Txt(m.valorEn(2, "pre_1")), QStringLiteral("9.50"));
    EXPECT_EQ(Txt(m.valorEn(2, "ut_1")), QStringLiteral("30.00"));

    // Decimales exactos: 3.30 + 50 % y 2.12 + 25 % (en la lista de 30 % se escribe el margen)
    d->AgregaArticulo(QStringLiteral("CLA-330"), 0);
    // 3.30 × 1.5 = 4.95 is rounded to tenths, giving 5.0, and shown with two decimals as 5.00; in
    // the same way 2.12 × 1.25 = 2.65 becomes 2.60.
    d->CambiaUtilidad(3, 1, M("50"));
    EXPECT_EQ(Txt(m.valorEn(3, "pre_1")), QStringLiteral("5.00"));
    d->AgregaArticulo(QStringLiteral("CLA-212"), 0);
    d->CambiaUtilidad(4, 1, M("25"));
    EXPECT_EQ(Txt(m.valorEn(4, "pre_1")), QStringLiteral("2.60"));
}

TEST_F(Documento, ImpuestosSoloCambianLoMostrado)
{
    auto d = nuevoDoc();
    d->AgregaArticulo(QStringLiteral("MART-1"), 0);
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    // Switching this on changes only the displayed prices (precioMostrado); the pre_N columns stay
    // as net prices.
    d->ponConImpuestos(true);
    // MART-1's 104.0 plus 16 % gives 120.6. TAL-2's 26.0 is shown unchanged because that article
    // carries no taxes.
    EXPECT_EQ(d->precioMostrado(0, 1)->texto(1), QStringLiteral("120.6"));
    EXPECT_EQ(d->precioMostrado(1, 1)->texto(1), QStringLiteral("26.0")); // sin impuestos
    EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_1")), QStringLiteral("104.00"));
    // Escribir con impuestos guarda el neto y el margen sale del neto
    d->CambiaPrecio(0, 1, M("120.6"));
    EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_1")), QStringLiteral("104.00"));
    EXPECT_EQ(Txt(d->mCamb().valorEn(0, "ut_1")), QStringLiteral("30.00"));
    d->ponConImpuestos(false);
    EXPECT_EQ(d->precioMostrado(0, 1)->texto(1), QStringLiteral("104.0"));
    // Guardar con impuestos a la vista guarda netos
    d->ponConImpuestos(true);
    // The saved PRECIO is the net 104.00 even though the taxed view was on at save time.
    d->GuardaDocumento();
    EXPECT_EQ(e().texto(QStringLiteral("SELECT PRECIO FROM TLV_CAMBIO_PRECIOS WHERE ARTICULO_ID = 910001 AND "
                                       "PRECIO_EMPRESA_ID = %1")
                            .arg(e().lista)),
              QStringLiteral("104.00"));
}

TEST_F(Documento, ModoMarkupEnAmbasDirecciones)
{
    // These registry settings are read when a document is created, so nuevoDoc runs inside the
    // loop after each change.
    e().ajusta(QStringLiteral("UsarMarckup"), QStringLiteral("S"));
    for (const bool aumentar : {true, false}) {
        e().ajusta(QStringLiteral("AumentarMarckup"), aumentar ? QStringLiteral("S") : QStringLiteral("N"));
        auto d = nuevoDoc();
        // With markup, cost 80 and 25 % give 80 × 1.25 = 100 when AumentarMarckup is S and 80 ×
        // 0.75 = 60 otherwise, for both lists.
        d->AgregaArticulo(QStringLiteral("MART-1"), 0); // markup 25 en las dos listas
        const QString esperado = aumentar ? QStringLiteral("100.00") : QStringLiteral("60.00");
        // Las dos listas siguen AumentarMarckup, sin importar su sentido
        EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_0")), esperado) << aumentar;
        EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_1")), esperado) << aumentar;
        EXPECT_EQ(Txt(d->mCamb().valorEn(0, "ut_0")), QStringLiteral("25.00"));
        // Escribir el margen y escribir el precio siguen la misma regla
        d->CambiaUtilidad(0, 0, M("50"));
        EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_0")), aumentar ? QStringLiteral("120.00") : QStringLiteral("40.00"));
        // Typing 88 with a rising markup gives (88 − 80) / 80 = 10 %; typing 72 with a falling one
        // gives (80 − 72) / 80 = 10 %.
        d->CambiaPrecio(0, 0, aumentar ? M("88") : M("72"));
        EXPECT_EQ(Txt(d->mCamb().valorEn(0, "ut_0")), QStringLiteral("10.00")) << aumentar;
    }
}

TEST_F(Documento, MargenQueDariaPrecioCeroSeAvisa)
{
    // Every falling list now has a 100 % margin, so any price it suggests would be zero.
    e().sql(QStringLiteral("UPDATE TLV_CMP_PRECIOS SET UT_SUGERIDA = 100 WHERE INC = 'N'"));
    auto d = nuevoDoc();
    // Adding the article does not throw here; the zero price is left unset and a warning is queued
    // instead.
    d->AgregaArticulo(QStringLiteral("MART-1"), 0);
    EXPECT_EQ(Txt(d->mCamb().valorEn(0, "pre_1")), QStringLiteral("nulo")); // lista de 100 %, ahora la segunda
    // tomaAvisos hands back the queued warnings; exactly one is expected, for the one list
    // affected.
    const QStringList avisos = d->tomaAvisos();
    ASSERT_EQ(avisos.size(), 1);
    EXPECT_TRUE(avisos[0].contains(QStringLiteral("cero o negativo")));
}

TEST_F(Documento, GuardadoLeidoRenglonPorRenglonYReabierto)
{
    auto d = nuevoDoc();
    // A new document shows the next folio from the settings before anything is saved.
    EXPECT_EQ(d->folio(), QStringLiteral("CP0000001"));
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    d->AgregaArticulo(QStringLiteral("MART-1"), 0);
    d->AgregaArticulo(QStringLiteral("TUE-3"), 0);
    // Unselected rows are left out when saving, so TUE-3 writes no rows.
    d->ponSeleccion(2, false); // no se guarda
    // The expected margin is 37.00: the price is first rounded to tenths, 27.35 to 27.4, and (27.4
    // − 20) / 20 = 37 %.
    d->CambiaPrecio(0, 1, M("27.35"));
    d->GuardaDocumento();
    EXPECT_FALSE(d->esNuevo());
    // After saving, the document shows the short folio form, while the folio setting has moved on
    // to the next number.
    EXPECT_EQ(d->folioVisible(), QStringLiteral("CP1"));
    EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000002"));

    // Renglones en orden de inserción: lista por lista y, dentro, en el orden de la rejilla
    Transaccion t(s().fbDatabase);
    Consulta q(s().fbDatabase, t);
    q.setSql(QStringLiteral("SELECT folio, precio_empresa_id, articulo_id, precio, precioa, costo_ultima_compra, "
                            "estatus, utilidad, fecha FROM tlv_cambio_precios ORDER BY tlv_camb_pre_id"));
    QStringList filas;
    for (q.ejecuta(); !q.eof(); q.siguiente()) {
        // The list id is turned into 0 for Mayoreo and 1 for any other list, so the expected
        // strings do not depend on generated ids.
        filas << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(q.campo(0).texto(), QString::number(q.campo(1).entero() == e().mayoreo ? 0 : 1))
                     .arg(q.campo(2).entero())
                     .arg(q.campo(3).texto(), q.campo(4).texto(), q.campo(5).texto(), q.campo(6).texto(),
                          q.campo(7).texto());
        EXPECT_EQ(q.campo(8).fecha(), QDate::currentDate());
    }
    q.cierra();
    // All of list 0's rows come before list 1's, and within each list the order is TAL-2 then
    // MART-1, as in the grid. TAL-2 has a current price of 0.00, and each row has status P.
    EXPECT_EQ(filas, (QStringList{
                         QStringLiteral("CP0000001|0|910002|18.00|0.00|20.00|P|10.00"),
                         QStringLiteral("CP0000001|0|910001|72.00|100.00|80.00|P|10.00"),
                         QStringLiteral("CP0000001|1|910002|27.35|0.00|20.00|P|37.00"),
                         QStringLiteral("CP0000001|1|910001|104.00|115.00|80.00|P|30.00"),
                     }));
    // Instantánea de las listas
    q.setSql(QStringLiteral("SELECT precio_empresa_id, nombre, ut_sugerida, posicion, inc FROM tlv_camp_config "
                            "WHERE folio = 'CP0000001' ORDER BY posicion"));
    // The configuration snapshot stored under the folio: name, suggested margin, position and
    // direction of each list at save time.
    QStringList inst;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        inst << QStringLiteral("%1|%2|%3|%4").arg(q.campo(1).texto(), q.campo(2).texto(), q.campo(3).texto(),
                                                  q.campo(4).texto());
    q.cierra();
    t.confirma();
    EXPECT_EQ(inst, (QStringList{QStringLiteral("Mayoreo|10.00|0|N"), QStringLiteral("Lista|30.00|1|S")}));

    // Pendiente: lo guardado, con el precio de hoy al lado; la configuración puede haber cambiado
    e().sql(QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 117.26 WHERE ARTICULO_ID = 910001 AND "
                           "PRECIO_EMPRESA_ID = %1;\nUPDATE TLV_CMP_PRECIOS SET UT_SUGERIDA = 50, NOMBRE = 'Otra'")
                .arg(e().lista));
    // The document is reopened by its short folio on a fresh object; leeAjustes comes first, as in
    // the other tests.
    DocumentoPrecios p(s());
    p.leeAjustes();
    p.abre(QStringLiteral("CP1"));
    EXPECT_EQ(p.estatus(), QStringLiteral("P"));
    EXPECT_EQ(p.folio(), QStringLiteral("CP0000001"));
    ASSERT_EQ(p.C(), 2);
    // The list name comes from the saved snapshot, not from the live configuration, which now says
    // 'Otra'.
    EXPECT_EQ(p.listas()[1].nombre, QStringLiteral("Lista")); // bandas de su instantánea
    ASSERT_EQ(p.mCamb().cantidad(), 2);
    // MART-1 appears once, with its key, even though it was scanned three times in the earlier
    // test's style; here it was added once.
    EXPECT_EQ(p.mCamb().valorEn(1, "Clave").toString(), QStringLiteral("MART-1")); // la del rol, una vez
    EXPECT_EQ(Txt(p.mCamb().valorEn(0, "pre_1")), QStringLiteral("27.35"));
    // Today's current price 117.26 is shown rounded to tenths as 117.30.
    EXPECT_EQ(Txt(p.mCamb().valorEn(1, "prea_1")), QStringLiteral("117.30")); // de hoy, a décimos
    EXPECT_EQ(Txt(p.mCamb().valorEn(1, "pre_1")), QStringLiteral("104.00"));  // no se recalcula solo
    EXPECT_FALSE(p.modificado());
    // Recalcula uses today's 50 % margin: 80 × 1.5 = 120.00.
    p.Recalcula(); // a pedido: margen de hoy
    EXPECT_EQ(Txt(p.mCamb().valorEn(1, "pre_1")), QStringLiteral("120.00"));
    // Guardarlo otra vez reemplaza sus renglones y no gasta folio
    p.GuardaDocumento();
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS"), 4);
    EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000002"));

    // Aplicado y cancelado: exactamente lo guardado
    for (const char *letra : {"A", "C"}) {
        e().sql(QStringLiteral("UPDATE TLV_CAMBIO_PRECIOS SET ESTATUS = '%1'").arg(QString::fromUtf8(letra)));
        DocumentoPrecios a(s());
        a.leeAjustes();
        a.abre(QStringLiteral("CP0000001"));
        EXPECT_EQ(a.estatus(), QString::fromUtf8(letra));
        EXPECT_EQ(EstatusCambio::Leyenda(a.estatus()),
                  QString::fromUtf8(letra) == QLatin1String("A") ? QStringLiteral("  Estatus: Aplicada")
                                                                 : QStringLiteral("  Estatus: Cancelada"));
        EXPECT_EQ(Txt(a.mCamb().valorEn(1, "prea_1")), QStringLiteral("117.30")); // el guardado al recalcular
        EXPECT_EQ(Txt(a.mCamb().valorEn(1, "pre_1")), QStringLiteral("120.00"));
        EXPECT_THROW(a.GuardaDocumento(), ErrorDocumento);
    }
    // All four rows carry the last status written (C), so the refused saves wrote nothing.
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE ESTATUS = 'C'"), 4);
}

TEST_F(Documento, SinListasOSinArticulosNoGastaFolio)
{
    auto d = nuevoDoc();
    // Saving with no rows, or with no rows selected, throws before a folio is used.
    EXPECT_THROW(d->GuardaDocumento(), ErrorDocumento); // sin artículos
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    d->ponSeleccion(0, false);
    EXPECT_THROW(d->GuardaDocumento(), ErrorDocumento); // ninguno marcado
    // With no lists configured, a document has zero lists (C() is 0), and saving it throws with a
    // message that mentions the lists.
    e().sql(QStringLiteral("DELETE FROM TLV_CMP_PRECIOS"));
    auto v = nuevoDoc();
    EXPECT_EQ(v->C(), 0);
    v->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    try {
        v->GuardaDocumento();
        FAIL() << "se guardó un documento sin listas";
    } catch (const ErrorDocumento &e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("listas"))) << e.what();
    }
    // The folio setting is unchanged and no rows exist, so none of the three failed saves used up
    // a folio.
    EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000001"));
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS"), 0);
}

TEST_F(Documento, FolioUsadoSeSaltaYUnAjusteMaloNoRompe)
{
    // Otra estación dejó el folio sin avanzar después de usarlo
    e().sql(QStringLiteral("INSERT INTO TLV_CAMBIO_PRECIOS (FOLIO, FECHA, PRECIO_EMPRESA_ID, ARTICULO_ID, PRECIO, "
                           "ESTATUS, TLV_CAMB_PRE_ID) VALUES ('CP0000001', CURRENT_DATE, %1, 910002, 1, 'P', "
                           "NEXT VALUE FOR GEN_TLV_CAMB_PREC)")
                .arg(e().lista));
    auto d = nuevoDoc();
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    // Saving skips the folio already in use and takes CP0000002, and the setting moves on to
    // CP0000003.
    d->GuardaDocumento();
    EXPECT_EQ(d->folio(), QStringLiteral("CP0000002"));
    EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000003"));

    // Un ajuste con texto que no es folio no llega al SQL: se usa un folio seguro
    e().ajusta(QStringLiteral("FolioCambioPrecios"), QStringLiteral("X' OR 1=1 --"));
    auto m = nuevoDoc();
    m->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    m->GuardaDocumento();
    // The save still produces a nine-character folio, and the table ends with three distinct
    // folios: the inserted one, CP0000002 and this one.
    EXPECT_EQ(m->folio().size(), 9);
    EXPECT_EQ(e().valor("SELECT COUNT(DISTINCT FOLIO) FROM TLV_CAMBIO_PRECIOS"), 3);
}

TEST_F(Documento, DosEstacionesGuardanAlMismoTiempoConFoliosDistintos)
{
    QString error;
    // A second session stands for another station connected to the same ERP database.
    auto otra = SesionPrueba::abre(e().erp, {}, &error);
    ASSERT_TRUE(otra) << error.toStdString();
    auto a = nuevoDoc();
    auto b = nuevoDoc(otra.get());
    a->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    b->AgregaArticulo(QStringLiteral("MART-1"), 0);
    // Both documents are created before either one saves, so both start from the same folio
    // setting.
    EXPECT_EQ(a->folio(), b->folio()); // los dos parten del mismo ajuste
    // La caché de carpetas del registro se llena antes de los hilos
    e().folioGuardado();
    { QString v; otra->registro().ValorRegistro(QStringLiteral("Etiquetas"), {}, {}, QStringLiteral("FolioCambioPrecios"), v, true); }

    // The latch holds both threads until each has arrived, so the two saves start together and
    // compete for the folio.
    std::latch salida(2);
    QString errA, errB;
    // Any ErrorDocumento is written into the thread's own string, so the main thread can report it
    // after join.
    auto guarda = [&salida](DocumentoPrecios *d, QString *err) {
        salida.arrive_and_wait();
        try {
            d->GuardaDocumento();
        } catch (const ErrorDocumento &e) {
            *err = e.texto() + QLatin1Char(' ') + e.detalle();
        }
    };
    std::thread ha(guarda, a.get(), &errA);
    std::thread hb(guarda, b.get(), &errB);
    ha.join();
    hb.join();
    EXPECT_TRUE(errA.isEmpty()) << errA.toStdString();
    EXPECT_TRUE(errB.isEmpty()) << errB.toStdString();
    EXPECT_NE(a->folio(), b->folio());
    // The two saves end with different folios, together covering CP0000001 and CP0000002, and the
    // setting moves forward by exactly two.
    EXPECT_EQ((QSet<QString>{a->folio(), b->folio()}),
              (QSet<QString>{QStringLiteral("CP0000001"), QStringLiteral("CP0000002")}));
    EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000003"));
    EXPECT_EQ(e().valor("SELECT COUNT(DISTINCT FOLIO) FROM TLV_CAMBIO_PRECIOS"), 2);
}

TEST_F(Documento, GuardarTrasElCambioDeOtraEstacionSeRechazaSinEscribir)
{
    auto d = nuevoDoc();
    d->AgregaArticulo(QStringLiteral("TAL-2"), 0);
    d->AgregaArticulo(QStringLiteral("MART-1"), 0);
    d->GuardaDocumento();

    QString error;
    auto otra = SesionPrueba::abre(e().erp, {}, &error);
    ASSERT_TRUE(otra) << error.toStdString();
    // Both stations open the same saved folio before either one changes it.
    DocumentoPrecios mio(s()), suyo(*otra);
    mio.leeAjustes();
    suyo.leeAjustes();
    mio.abre(QStringLiteral("CP1"));
    suyo.abre(QStringLiteral("CP1"));
    suyo.CambiaPrecio(0, 1, M("30"));
    // The other station saves first, so the document `mio` now holds an out-of-date copy.
    suyo.GuardaDocumento();
    // The sum of row ids serves as a fingerprint of the rows: a save that deleted or inserted rows
    // is expected to change it.
    const qint64 ids = e().valor("SELECT SUM(TLV_CAMB_PRE_ID) FROM TLV_CAMBIO_PRECIOS");

    mio.CambiaPrecio(0, 1, M("40"));
    try {
        // The stale save is refused with a message naming the other station, the ids are
        // unchanged, and the other station's 30.00 stays in place.
        mio.GuardaDocumento();
        FAIL() << "se guardó encima del cambio de otra estación";
    } catch (const ErrorDocumento &e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("Otra estación modificó"))) << e.what();
    }
    EXPECT_EQ(e().valor("SELECT SUM(TLV_CAMB_PRE_ID) FROM TLV_CAMBIO_PRECIOS"), ids);
    EXPECT_EQ(e().texto(QStringLiteral("SELECT PRECIO FROM TLV_CAMBIO_PRECIOS WHERE ARTICULO_ID = 910002 AND "
                                       "PRECIO_EMPRESA_ID = %1")
                            .arg(e().lista)),
              QStringLiteral("30.00"));

    // Aplicado por la otra estación: también se rechaza y dice por qué
    DocumentoPrecios tercero(s());
    tercero.leeAjustes();
    tercero.abre(QStringLiteral("CP1"));
    // The status changes after `tercero` has opened the document, so the refusal comes from a
    // check made at save time, not at open time.
    e().sql(QStringLiteral("UPDATE TLV_CAMBIO_PRECIOS SET ESTATUS = 'A'"));
    try {
        tercero.GuardaDocumento();
        FAIL() << "se guardó un documento que otra estación aplicó";
    } catch (const ErrorDocumento &e) {
        EXPECT_TRUE(e.texto().contains(QStringLiteral("aplicó"))) << e.what();
    }
    // All four rows are still A after the refused save.
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE ESTATUS = 'A'"), 4);
}

TEST_F(Documento, ConexionCortadaAMitadDelGuardado)
{
    // Un documento de 120 artículos × 2 listas en bloques de 50 renglones; la conexión se corta
    // después del segundo bloque
    QString altas;
    // This builds 120 extra articles with ids 920000 and up and costs 10 + i, so the saved
    // document has 120 × 2 = 240 rows.
    for (int i = 0; i < 120; ++i)
        altas += QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, COSTO_ULTIMA_COMPRA) VALUES (%1, 'Corte %2', "
                                "%3);\n")
                     .arg(920000 + i)
                     .arg(i)
                     .arg(10 + i);
    // The script runs on the company database and ends with COMMIT so the articles are visible to
    // the other sessions.
    Guion(e().erp.empresaBd(), altas + QStringLiteral("COMMIT;"));
    QString error;
    // A separate session that the test will disconnect; the main session is used to check the
    // results.
    auto cortada = SesionPrueba::abre(e().erp, {}, &error);
    ASSERT_TRUE(cortada) << error.toStdString();
    // The first pass saves a new document; the second reopens the document the first pass ended up
    // saving and edits it.
    for (const bool nuevo : {true, false}) {
        // The first pass drops this connection, so it is reconnected before the second pass uses
        // it.
        if (!cortada->fbDatabase.conectada())
            cortada->fbDatabase.conecta();
        DocumentoPrecios d(*cortada);
        d.leeAjustes();
        if (nuevo) {
            d.nuevo();
            QList<DocumentoPrecios::Entrada> entradas;
            for (int i = 0; i < 120; ++i)
                entradas.append({QString(), 920000 + i});
            EXPECT_EQ(d.AgregaArticulos(entradas), 120);
        } else {
            d.abre(QStringLiteral("CP1"));
            d.CambiaPrecio(0, 0, M("77.77"));
        }
        // The connection id is taken before saving so the hook can find this exact attachment.
        const qint64 idConexion = cortada->fbDatabase.idConexion();
        // With 50 rows per block, the 240 rows go in blocks of 50, 50, 50, 50 and 40. The hook
        // cuts the connection after block 1, the second block, when 100 rows have been sent.
        d.renglonesPorBloque = 50;
        d.alGuardarBloque = [&](int bloque) {
            if (bloque != 1)
                return;
            auto admin = BasePrueba::conecta(e().erp.empresaBd());
            Transaccion ta(*admin);
            Consulta corta(*admin, ta);
            // Deleting the row from Firebird's MON$ATTACHMENTS makes the server drop that
            // attachment, through a separate admin connection.
            corta.setSql(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
            corta.asigna(QStringLiteral("id"), idConexion);
            corta.ejecuta();
            ta.confirma();
            // Hasta que el servidor la cerró de verdad (la caída no queda a medias)
            Consulta mira(*admin, ta);
            mira.setSql(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
            for (int i = 0; i < 100; ++i) {
                mira.asigna(QStringLiteral("id"), idConexion);
                mira.ejecuta();
                const qint64 quedan = mira.campo(0).entero();
                mira.cierra();
                // Firebird monitoring tables show a fixed snapshot inside a transaction, so each
                // poll ends it in order to see fresh data.
                ta.confirma();
                if (quedan == 0)
                    break;
                QThread::msleep(50);
            }
        };
        try {
            d.GuardaDocumento();
            FAIL() << "el guardado terminó con la conexión cortada";
        } catch (const ErrorDocumento &e) {
            // The save must fail with a message about the connection rather than finishing
            // silently.
            EXPECT_TRUE(e.texto().contains(QStringLiteral("conexión"))) << e.what();
        }
        // El folio queda completo o ausente; el ajuste no avanzó para uno ausente
        const qint64 renglones = e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE FOLIO = 'CP0000001'");
        if (nuevo) {
            // For a new document nothing is left: no rows, no configuration snapshot, and the
            // folio setting has not advanced.
            EXPECT_EQ(renglones, 0);
            EXPECT_EQ(e().folioGuardado(), QStringLiteral("CP0000001"));
            EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMP_CONFIG"), 0);
            // Se guarda entero por la sesión sana, para el segundo caso
            DocumentoPrecios bien(s());
            bien.leeAjustes();
            bien.nuevo();
            QList<DocumentoPrecios::Entrada> entradas;
            for (int i = 0; i < 120; ++i)
                entradas.append({QString(), 920000 + i});
            bien.AgregaArticulos(entradas);
            bien.GuardaDocumento();
            EXPECT_EQ(bien.folio(), QStringLiteral("CP0000001"));
        } else {
            // When the resave of an existing folio is cut, the earlier 240 rows and both snapshot
            // rows stay, and the 77.77 edit is not saved.
            EXPECT_EQ(renglones, 240); // lo anterior, intacto
            EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE PRECIO = 77.77"), 0);
            EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMP_CONFIG"), 2);
        }
    }
    // Removes the extra articles so the other tests sharing this database do not see them.
    e().sql(QStringLiteral("DELETE FROM ARTICULOS WHERE ARTICULO_ID BETWEEN 920000 AND 920999"));
}
