// Terminaciones de precio y margen mínimo por lista: la regla, los ajustes de la ventana de listas,
// el documento calculado con ellas y la confirmación al guardar, aplicar o imprimir
#include "DocPrueba.h"
#include "RejillaPrueba.h"
#include "Respondedor.h"

#include "db/EsquemaSql.h"
#include "db/MemTable.h"
#include "db/datos.h"
#include "prices/Cambio_precios.h"
#include "prices/Listas_config.h"
#include "prices/ReglasListas.h"

#include <QAction>
#include <QTableView>
#include <QToolButton>

using namespace DocPrueba;
using namespace RejillaPrueba;
using namespace CalculoPrecios;

namespace {

QString S(const char *t) { return QString::fromUtf8(t); }

// ------------------------------------------------------------------ la regla

TEST(ReglaTerminacion, TablaDeCasos)
{
    using T = Terminacion;
    using R = Redondeo;
    struct Caso
    {
        const char *precio;
        T terminacion;
        R redondeo;
        const char *esperado;
    };
    const Caso casos[] = {
        {"104.0", T::NoventaYNueve, R::Cercano, "103.99"},
        {"104.0", T::NoventaYNueve, R::Arriba, "104.99"},
        {"104.0", T::NoventaYNueve, R::Abajo, "103.99"},
        {"104.0", T::Noventa, R::Cercano, "103.90"},
        {"104.5", T::Noventa, R::Cercano, "104.90"},
        // Nunca cero ni negativo: si bajar no deja precio, se sube
        {"0.30", T::Cincuenta, R::Abajo, "0.50"},
        {"0.30", T::Cincuenta, R::Cercano, "0.50"},
        {"0.30", T::Cero, R::Cercano, "1.00"},
        {"0.30", T::Cero, R::Abajo, "1.00"},
        {"0.60", T::Cero, R::Cercano, "1.00"},
        // Empate en "cercano": hacia arriba
        {"10.00", T::Cincuenta, R::Cercano, "10.50"},
        {"10.49", T::NoventaYNueve, R::Cercano, "10.99"},
        {"10.48", T::NoventaYNueve, R::Cercano, "9.99"},
        {"12.50", T::Cero, R::Cercano, "13.00"},
        // Ya tiene la terminación: se queda, se redondee hacia donde se redondee
        {"10.99", T::NoventaYNueve, R::Arriba, "10.99"},
        {"10.99", T::NoventaYNueve, R::Abajo, "10.99"},
        {"12.00", T::Cero, R::Arriba, "12.00"},
        {"12.90", T::Noventa, R::Abajo, "12.90"},
        // Un centavo (o una diezmilésima) basta para moverse
        {"12.01", T::Cero, R::Arriba, "13.00"},
        {"12.0001", T::Cero, R::Abajo, "12.00"},
        {"12.9999", T::NoventaYNueve, R::Abajo, "12.99"},
        // Precios grandes: exactos, sin pasar por double
        {"1234567.8", T::NoventaYNueve, R::Cercano, "1234567.99"},
        {"9999999.95", T::Cero, R::Arriba, "10000000.00"},
        {"900000000000.4", T::NoventaYNueve, R::Arriba, "900000000000.99"},
        // Sin terminación no cambia
        {"10.25", T::Ninguna, R::Arriba, "10.25"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.precio) + " -> " + c.esperado);
        EXPECT_EQ(AplicaTerminacion(M(c.precio), c.terminacion, c.redondeo).texto(4), M(c.esperado).texto(4));
    }
}

TEST(ReglaTerminacion, SugeridoYPorcentajeDelPrecioFinal)
{
    using T = Terminacion;
    using R = Redondeo;
    struct Caso
    {
        const char *costo, *porcentaje;
        bool aumenta;
        T terminacion;
        R redondeo;
        const char *precio, *porcentajeFinal; // precio nulo: no hay sugerido
    };
    const Caso casos[] = {
        {"80", "30", true, T::Ninguna, R::Cercano, "104.0", "30"},         // sin terminación, el mismo porcentaje
        {"80", "30", true, T::NoventaYNueve, R::Cercano, "103.99", "29.99"}, // 29.9875
        {"80", "30", true, T::NoventaYNueve, R::Arriba, "104.99", "31.24"},  // 31.2375
        {"80", "10", false, T::Noventa, R::Abajo, "71.90", "10.12"},         // 10.125: a la par
        {"80", "10", false, T::Cincuenta, R::Arriba, "72.50", "9.38"},       // 9.375: a la par
        {"3.30", "10", false, T::Cincuenta, R::Arriba, "3.50", "-6.06"},     // sube por encima del costo
        {"0.20", "50", true, T::Cincuenta, R::Abajo, "0.50", "150"},         // 0.3 hacia abajo no deja precio
        {"10", "2.5", true, T::Ninguna, R::Cercano, "10.2", "2.5"},          // décimos a la par antes de terminar
        {"0", "30", true, T::NoventaYNueve, R::Arriba, nullptr, nullptr},
        {"80", "100", false, T::NoventaYNueve, R::Arriba, nullptr, nullptr}, // daría cero
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.costo) + " " + c.porcentaje);
        ReglaPrecio r;
        r.terminacion = c.terminacion;
        r.redondeo = c.redondeo;
        const auto s = PrecioSugeridoConRegla(M(c.costo), M(c.porcentaje), c.aumenta, r);
        if (!c.precio) {
            EXPECT_FALSE(s.has_value());
            continue;
        }
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->precio.texto(4), M(c.precio).texto(4));
        EXPECT_EQ(s->porcentaje.texto(4), M(c.porcentajeFinal).texto(4));
    }
}

TEST(ReglaTerminacion, MargenMinimoExacto)
{
    struct Caso
    {
        const char *precio, *costo;
        const char *minimo; // nulo: sin mínimo
        bool bajo;
    };
    const Caso casos[] = {
        {"92", "80", "15", false},      // justo en el mínimo
        {"91.9999", "80", "15", true},  // una diezmilésima abajo
        {"79.99", "80", "0", true},     // mínimo 0: no vender bajo el costo
        {"80", "80", "0", false},
        {"10", "80", nullptr, false},   // sin mínimo
        {"10", "0", "15", false},       // sin costo no hay margen que medir
        {"3.99", "3.30", "25", true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.precio) + " / " + c.costo);
        const std::optional<Moneda> minimo = c.minimo ? std::optional<Moneda>(M(c.minimo)) : std::nullopt;
        EXPECT_EQ(BajoMargenMinimo(M(c.precio), M(c.costo), minimo), c.bajo);
    }
    EXPECT_EQ(MargenSobreCosto(M("91.9999"), M("80"))->texto(2), S("15.00"));
    EXPECT_FALSE(MargenSobreCosto(M("10"), M("0")).has_value());
}

// ------------------------------------------------------------------ con la base

class Terminaciones : public PruebaDoc
{
protected:
    void SetUp() override
    {
        PruebaDoc::SetUp();
        s().Permisos[92] = 0xFFFFFFFF;
        e().sql(S("DELETE FROM TLV_CMP_PRECIOS_EXTRA"));
    }
    // Regla de una lista escrita directo en la tabla ("NULL" para nada)
    void regla(int lista, const char *terminacion, const char *redondeo, const char *margen)
    {
        e().sql(S("INSERT INTO TLV_CMP_PRECIOS_EXTRA (PRECIO_EMPRESA_ID, TERMINACION, REDONDEO, MARGEN_MINIMO) "
                  "VALUES (%1, %2, %3, %4)")
                    .arg(lista)
                    .arg(S(terminacion), S(redondeo), S(margen)));
    }
    // Reglas guardadas: "lista|terminación|redondeo|margen" por lista
    QStringList reglasGuardadas()
    {
        QStringList r;
        Transaccion t(s().fbDatabase);
        Consulta q(s().fbDatabase, t);
        q.setSql(S("SELECT precio_empresa_id, terminacion, redondeo, margen_minimo FROM tlv_cmp_precios_extra "
                   "ORDER BY 1"));
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r << S("%1|%2|%3|%4")
                     .arg(q.campo(0).entero())
                     .arg(q.campo(1).esNulo() ? S("-") : QString::number(q.campo(1).entero()))
                     .arg(q.campo(2).texto().trimmed())
                     .arg(q.campo(3).esNulo() ? S("-") : q.campo(3).moneda().texto(2));
        q.cierra();
        return r;
    }
    QStringList listasGuardadas()
    {
        QStringList r;
        Transaccion t(s().fbDatabase);
        Consulta q(s().fbDatabase, t);
        q.setSql(S("SELECT precio_empresa_id, nombre, posicion FROM tlv_cmp_precios ORDER BY posicion"));
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r << S("%1|%2|%3").arg(q.campo(0).entero()).arg(q.campo(1).texto().trimmed()).arg(q.campo(2).entero());
        q.cierra();
        return r;
    }
    // Precio y utilidad guardados de un artículo en una lista
    QString guardado(int articulo, int lista)
    {
        return e().texto(S("SELECT CAST(precio AS VARCHAR(20)) || '|' || CAST(utilidad AS VARCHAR(20)) "
                           "FROM tlv_cambio_precios WHERE articulo_id = %1 AND precio_empresa_id = %2")
                             .arg(articulo)
                             .arg(lista));
    }
    qint64 renglonesGuardados() { return e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS"); }
    // Fila del artículo en el documento
    static int fila(DocumentoPrecios &d, int articulo)
    {
        for (int i = 0; i < d.mCamb().cantidad(); ++i)
            if (d.mCamb().valorEn(i, S("Articulo_id")).toInt() == articulo)
                return i;
        return -1;
    }
    static QString precio(DocumentoPrecios &d, int articulo, int n)
    {
        return Txt(d.mCamb().valorEn(fila(d, articulo), DocumentoPrecios::campoPrecio(n))) + S("|") +
               Txt(d.mCamb().valorEn(fila(d, articulo), DocumentoPrecios::campoPorcentaje(n)));
    }
};

// Terminación, redondeo y margen mínimo elegidos en la ventana con sus listas desplegables, guardados
// y leídos otra vez (también por un usuario del ERP con el rol USUARIO_MICROSIP)
TEST_F(Terminaciones, AjustesGuardadosYLeidosEnLaVentana)
{
    Respondedor r;
    {
        TfListas_config w(s());
        w.show();
        ASSERT_TRUE(w.hayReglas());
        EXPECT_FALSE(w.grid()->isColumnHidden(4));
        EXPECT_EQ(w.grid()->model()->headerData(4, Qt::Horizontal).toString(), S("Terminación"));
        EXPECT_EQ(w.grid()->model()->headerData(5, Qt::Horizontal).toString(), S("Redondeo"));
        EXPECT_EQ(w.grid()->model()->headerData(6, Qt::Horizontal).toString(), S("Margen mín. %"));
        // Sin reglas: la fila se ve "Sin terminación"
        EXPECT_EQ(Celda(w.grid(), 1, 4), S("Sin terminación"));
        // Fuera del modo de edición no se cambian
        EXPECT_FALSE(w.grid()->model()->flags(w.grid()->model()->index(1, 4)) & Qt::ItemIsEditable);
        w.bEdit()->click();
        // Fila 0: Mayoreo (10 %), fila 1: Lista (30 %)
        EligeEnCelda(w.grid(), 1, 4, S(".99"));
        EligeEnCelda(w.grid(), 1, 5, S("Hacia abajo"));
        EscribeEnCelda(w.grid(), 1, 6, S("20"));
        EscribeEnCelda(w.grid(), 0, 6, S("5.5"));
        EligeEnCelda(w.grid(), 0, 4, S(".50"));
        EligeEnCelda(w.grid(), 0, 4, S("Sin terminación")); // se puede volver a quitar
        EscribeEnCelda(w.grid(), 0, 6, S("-3"));             // el signo no se acepta: queda 3
        EXPECT_EQ(Celda(w.grid(), 0, 6), S("3.00"));
        EXPECT_EQ(Celda(w.grid(), 1, 4), S(".99"));
        EXPECT_EQ(Celda(w.grid(), 1, 5), S("Hacia abajo"));
        w.bSaveClose()->click();
        EXPECT_EQ(r.cuantos(), 0) << r.textos().join('|').toStdString();
        EXPECT_TRUE(w.CambioP);
    }
    QStringList esperadas{S("%1|-|C|3.00").arg(e().mayoreo), S("%1|99|B|20.00").arg(e().lista)};
    if (e().mayoreo > e().lista)
        std::swap(esperadas[0], esperadas[1]);
    EXPECT_EQ(reglasGuardadas(), esperadas) << reglasGuardadas().join(' ').toStdString();

    // Se leen otra vez en la ventana y en el documento
    {
        TfListas_config w(s());
        w.show();
        EXPECT_EQ(Celda(w.grid(), 1, 4), S(".99"));
        EXPECT_EQ(Celda(w.grid(), 1, 5), S("Hacia abajo"));
        EXPECT_EQ(Celda(w.grid(), 1, 6), S("20.00"));
        EXPECT_EQ(Celda(w.grid(), 0, 4), S("Sin terminación"));
        EXPECT_EQ(Celda(w.grid(), 0, 6), S("3.00"));
        // Guardar sin cambiar nada deja las mismas reglas
        w.bEdit()->click();
        w.bSaveClose()->click();
    }
    EXPECT_EQ(reglasGuardadas().size(), 2);
    auto d = nuevoDoc();
    ASSERT_EQ(d->C(), 2);
    EXPECT_EQ(d->listas()[1].regla.terminacion, Terminacion::NoventaYNueve);
    EXPECT_EQ(d->listas()[1].regla.redondeo, Redondeo::Abajo);
    EXPECT_EQ(d->listas()[1].regla.margenMinimo, std::optional<Moneda>(M("20")));
    EXPECT_EQ(d->listas()[0].regla.terminacion, Terminacion::Ninguna);

    // Un usuario del ERP (rol USUARIO_MICROSIP) también las lee
    QString error;
    SesionPrueba::Opciones o;
    o.usuario = S(ErpPrueba::kSupervisor.nombre);
    o.clave = S(ErpPrueba::kSupervisor.clave);
    o.esquema = false;
    auto sup = SesionPrueba::abre(e().erp, o, &error);
    ASSERT_TRUE(sup) << error.toStdString();
    const auto reglas = ReglasListas::Lee(sup->fbDatabase, sup->fbViewTrans);
    EXPECT_EQ(reglas.value(e().lista).terminacion, Terminacion::NoventaYNueve);
    EXPECT_EQ(reglas.value(e().mayoreo).margenMinimo, std::optional<Moneda>(M("3")));
}

// Un guardado que la base rechaza no cambia ni las listas ni las reglas: van en una sola transacción
TEST_F(Terminaciones, GuardadoFallidoNoCambiaNada)
{
    regla(e().lista, "99", "'C'", "25");
    const QStringList reglasAntes = reglasGuardadas();
    const QStringList listasAntes = listasGuardadas();
    struct Caso
    {
        const char *que;
        std::function<void(TfListas_config &)> prepara;
    };
    const Caso casos[] = {
        // La misma lista dos veces: falla TLV_CMP_PRECIOS antes de llegar a las reglas
        {"lista repetida",
         [&](TfListas_config &w) {
             EligeEnCelda(w.grid(), 1, 4, S(".50"));
             ASSERT_TRUE(w.grid()->model()->setData(w.grid()->model()->index(0, 0), e().lista));
         }},
        // Una regla que la base rechaza (un margen negativo: la ventana no lo deja escribir): falla
        // después de reemplazar las listas
        {"regla rechazada",
         [&](TfListas_config &w) {
             EscribeEnCelda(w.grid(), 0, 1, S("Medio mayoreo"));
             MemTable &t = s().datos().mCmpPrecios;
             ASSERT_TRUE(t.asignaEn(1, t.indiceCampo(CamposRegla::MargenMinimo), QVariant::fromValue(M("-5"))));
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.que);
        Respondedor r;
        TfListas_config w(s());
        w.show();
        w.bEdit()->click();
        c.prepara(w);
        w.bSaveClose()->click();
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("Error al guardar los precios: \r\r"))) << r.ultimo().texto.toStdString();
        EXPECT_EQ(r.ultimo().flags, MsjError);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.CambioP);
        EXPECT_EQ(listasGuardadas(), listasAntes);
        EXPECT_EQ(reglasGuardadas(), reglasAntes);
    }
}

// Un documento calculado con las reglas: los sugeridos llevan la terminación y su porcentaje es el del
// precio final; lo escrito a mano se queda; los precios bajo el mínimo se reportan, no se preguntan
TEST_F(Terminaciones, DocumentoCalculadoConTerminaciones)
{
    regla(e().lista, "99", "'C'", "25");     // Lista +30 %: .99 al más cercano, mínimo 25 %
    regla(e().mayoreo, "50", "'A'", "NULL"); // Mayoreo -10 %: .50 hacia arriba
    auto d = nuevoDoc();
    ASSERT_EQ(d->C(), 2); // 0 Mayoreo, 1 Lista
    for (const char *clave : {"MART-1", "TAL-2", "CLA-330", "TUE-3"})
        ASSERT_EQ(d->AgregaArticulo(S(clave), 0), DocumentoPrecios::Alta::Agregado) << clave;

    struct Esperado
    {
        int articulo, n;
        const char *precioYPorcentaje;
    };
    const Esperado calculados[] = {
        {kMartillo, 1, "103.99|29.99"}, {kMartillo, 0, "72.50|9.38"},  // 104.0 y 72.0
        {kTaladro, 1, "25.99|29.95"},   {kTaladro, 0, "18.50|7.50"},   // 26.0 y 18.0
        {kCosto330, 1, "3.99|20.91"},   {kCosto330, 0, "3.50|-6.06"},  // 4.3 baja a 3.99; 3.0 sube sobre el costo
        {kSinCosto, 1, "nulo|30.00"},   {kSinCosto, 0, "nulo|10.00"},  // sin costo no hay sugerido
    };
    for (const Esperado &x : calculados)
        EXPECT_EQ(precio(*d, x.articulo, x.n), S(x.precioYPorcentaje)) << x.articulo << " lista " << x.n;

    // 3.99 quedó bajo el mínimo de 25 % al terminar hacia abajo
    auto bajos = d->preciosBajoMargen();
    ASSERT_EQ(bajos.size(), 1u);
    EXPECT_EQ(bajos[0].articuloId, kCosto330);
    EXPECT_EQ(bajos[0].lista, S("Lista"));
    EXPECT_EQ(bajos[0].margen.texto(2), S("20.91"));
    EXPECT_EQ(bajos[0].minimo.texto(2), S("25.00"));
    EXPECT_TRUE(d->bajoMargen(fila(*d, kCosto330), 1).has_value());
    EXPECT_FALSE(d->bajoMargen(fila(*d, kCosto330), 0).has_value()); // Mayoreo no tiene mínimo
    EXPECT_FALSE(d->bajoMargen(fila(*d, kSinCosto), 1).has_value());

    // Un porcentaje escrito da un sugerido con terminación; un precio escrito se queda como se escribió
    d->CambiaUtilidad(fila(*d, kMartillo), 1, M("25")); // 100.0 -> 99.99
    EXPECT_EQ(precio(*d, kMartillo, 1), S("99.99|24.99"));
    EXPECT_EQ(d->preciosBajoMargen().size(), 2u);
    d->CambiaPrecio(fila(*d, kTaladro), 1, M("26.37"));
    EXPECT_EQ(precio(*d, kTaladro, 1), S("26.37|32.00"));
    d->CambiaPrecio(fila(*d, kMartillo), 1, M("104"));
    EXPECT_EQ(precio(*d, kMartillo, 1), S("104.00|30.00"));

    // Sólo cuentan los renglones que se guardan (marcados, aunque la búsqueda los oculte);
    // al imprimir, también los que se ven
    d->ponBusqueda(S("Nombre"), S("MARTILLO"));
    EXPECT_EQ(d->preciosBajoMargen().size(), 1u);
    d->ponBusqueda(S("Nombre"), QString());
    d->ponSeleccion(fila(*d, kCosto330), false);
    EXPECT_TRUE(d->preciosBajoMargen().empty());
    EXPECT_EQ(d->preciosBajoMargen(true).size(), 1u);
    d->ponSeleccion(fila(*d, kCosto330), true);

    // Guardado y vuelto a abrir: lo guardado es el precio final con su porcentaje
    d->GuardaDocumento();
    EXPECT_EQ(guardado(kMartillo, e().lista), S("104.00|30.00"));
    EXPECT_EQ(guardado(kMartillo, e().mayoreo), S("72.50|9.38"));
    EXPECT_EQ(guardado(kTaladro, e().lista), S("26.37|32.00"));
    EXPECT_EQ(guardado(kCosto330, e().lista), S("3.99|20.91"));
    EXPECT_EQ(guardado(kCosto330, e().mayoreo), S("3.50|-6.06"));
    DocumentoPrecios abierto(s());
    abierto.leeAjustes();
    abierto.abre(d->folio());
    EXPECT_EQ(precio(abierto, kCosto330, 1), S("3.99|20.91"));
    EXPECT_EQ(abierto.preciosBajoMargen().size(), 1u);

    // Markup (aumentando): el markup del artículo, 25 %, y la terminación de cada lista
    auto m = nuevoDoc();
    m->ajustes().markup = true;
    m->ajustes().aumentarMarkup = true;
    ASSERT_EQ(m->AgregaArticulo(S("MART-1"), 0), DocumentoPrecios::Alta::Agregado);
    EXPECT_EQ(precio(*m, kMartillo, 1), S("99.99|24.99"));
    EXPECT_EQ(precio(*m, kMartillo, 0), S("100.50|25.62")); // 25.625 a la par
}

// Guardar, aplicar e imprimir con un precio bajo el mínimo preguntan antes; "No" no escribe nada ni
// toma folio. La celda se ve ámbar y dice por qué.
TEST_F(Terminaciones, ConfirmacionAlGuardarAplicarEImprimir)
{
    regla(e().lista, "99", "'C'", "25");
    Respondedor r(IDNO);
    TfCambio_precios w(s());
    w.Nuevo = true;
    w.Acceso = 0xFFFFFFFF;
    w.resize(1200, 500);
    w.show();
    QTest::keyClicks(w.vClave2, S("TAL-2"));
    QTest::keyClick(w.vClave2, Qt::Key_Return);
    ASSERT_EQ(w.modelo->rowCount(), 1);
    EXPECT_EQ(Celda(w.Grid, 0, 10), S("25.99"));
    EXPECT_EQ(Celda(w.Grid, 0, 11), S("29.95"));
    EXPECT_FALSE(w.modelo->index(0, 10).data(Qt::BackgroundRole).isValid());

    EscribeEnCelda(w.Grid, 0, 10, S("24"));
    EXPECT_EQ(Celda(w.Grid, 0, 10), S("24.00")); // escrito: sin terminación
    EXPECT_EQ(Celda(w.Grid, 0, 11), S("20.00"));
    EXPECT_EQ(w.modelo->index(0, 10).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 194, 51));
    EXPECT_EQ(w.modelo->index(0, 10).data(Qt::ToolTipRole).toString(),
              S("Margen de 20.00 % sobre el costo, menor que el mínimo de la lista Lista (25.00 %)."));
    EXPECT_FALSE(w.modelo->index(0, 7).data(Qt::BackgroundRole).isValid()); // Mayoreo sin mínimo

    const QString detalle = S("Taladro de prueba (Lista): 24, margen 20.00 %, mínimo 25.00 %");
    struct Paso
    {
        const char *accion;
        std::function<void()> haz;
    };
    const Paso pasos[] = {
        {"aplicar", [&] { w.bAplica->click(); }},
        {"imprimir y guardar", [&] { w.bPrint->trigger(); }},
        {"guardar", [&] { w.bSave->click(); }},
    };
    for (const Paso &p : pasos) {
        SCOPED_TRACE(p.accion);
        r.limpia();
        r.responde(IDNO);
        p.haz();
        ASSERT_EQ(r.cuantos(), 1) << r.textos().join('|').toStdString(); // sólo la pregunta del margen
        EXPECT_EQ(r.ultimo().titulo, S("Margen mínimo"));
        EXPECT_EQ(r.ultimo().flags, MsjPreguntaNo);
        EXPECT_EQ(r.ultimo().texto, S("Este precio queda por debajo del margen mínimo de su lista:\r\n\r\n") + detalle +
                                        S("\r\n\r\n¿Desea %1 el documento así?").arg(S(p.accion)));
        EXPECT_EQ(renglonesGuardados(), 0);
        EXPECT_EQ(e().folioGuardado(), S("CP0000001"));
        EXPECT_TRUE(w.isVisible());
    }

    // "Sí": se guarda con el primer folio
    r.limpia();
    r.responde(IDYES);
    w.bSave->click();
    EXPECT_EQ(r.ultimo().texto, S("Los precios se han guardado correctamente."));
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(renglonesGuardados(), 2);
    EXPECT_EQ(e().valor("SELECT COUNT(*) FROM TLV_CAMBIO_PRECIOS WHERE FOLIO = 'CP0000001'"), 2);
    EXPECT_EQ(guardado(kTaladro, e().lista), S("24.00|20.00"));
    EXPECT_EQ(e().folioGuardado(), S("CP0000002"));
}

// Una base sin la tabla de reglas (esquema propio de antes) trabaja como siempre; instalar la
// crea, con su propia versión y sin tocar la del esquema. Es una empresa aparte: la tabla no se
// puede quitar mientras otra conexión la tenga en uso.
TEST_F(Terminaciones, BaseSinLaTabla)
{
    struct Entorno
    {
        QByteArray config = qgetenv("XDG_CONFIG_HOME"), datos = qgetenv("XDG_DATA_HOME");
        ~Entorno()
        {
            qputenv("XDG_CONFIG_HOME", config);
            qputenv("XDG_DATA_HOME", datos);
        }
    } entorno;
    ErpPrecios otra;
    ASSERT_TRUE(otra.sesion) << otra.error.toStdString();
    otra.sesion.reset(); // sin conexiones a la empresa
    otra.sql(S("DROP TABLE TLV_CMP_PRECIOS_EXTRA"));
    SesionPrueba::Opciones o;
    o.esquema = false;
    otra.sesion = SesionPrueba::abre(otra.erp, o, &otra.error);
    ASSERT_TRUE(otra.sesion) << otra.error.toStdString();
    Sesion &ss = *otra.sesion;
    otra.reinicia();
    ASSERT_FALSE(ss.ExisteTabla(ReglasListas::Tabla));

    Respondedor r;
    {
        DocumentoPrecios d(ss);
        d.leeAjustes();
        d.nuevo();
        ASSERT_EQ(d.C(), 2);
        EXPECT_EQ(d.listas()[1].regla, ReglaPrecio{});
        ASSERT_EQ(d.AgregaArticulo(S("MART-1"), 0), DocumentoPrecios::Alta::Agregado);
        EXPECT_EQ(precio(d, kMartillo, 1), S("104.00|30.00"));
        EXPECT_TRUE(d.preciosBajoMargen().empty());
        d.GuardaDocumento();
        EXPECT_EQ(otra.texto(S("SELECT CAST(precio AS VARCHAR(20)) FROM tlv_cambio_precios WHERE articulo_id = %1 "
                               "AND precio_empresa_id = %2")
                                 .arg(kMartillo)
                                 .arg(otra.lista)),
                  S("104.00"));
    }
    {
        TfListas_config w(ss);
        w.show();
        EXPECT_FALSE(w.hayReglas());
        w.bEdit()->click();
        for (int c = 4; c < 7; ++c)
            EXPECT_TRUE(w.grid()->isColumnHidden(c)) << c;
        EscribeEnCelda(w.grid(), 0, 1, S("Medio mayoreo"));
        w.bSaveClose()->click();
        EXPECT_EQ(r.cuantos(), 0) << r.textos().join('|').toStdString();
        EXPECT_TRUE(w.CambioP);
    }
    EXPECT_EQ(otra.texto(S("SELECT nombre FROM tlv_cmp_precios WHERE posicion = 0")), S("Medio mayoreo"));

    // Instalar crea la tabla y anota la versión de los objetos propios; otra vez no cambia nada
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        EXPECT_TRUE(SesionPrueba::instalaEsquema(otra.erp.empresaBd()).isEmpty());
        EXPECT_TRUE(ss.ExisteTabla(ReglasListas::Tabla));
        EXPECT_EQ(otra.texto(S("SELECT valor FROM tlv_registro WHERE nombre = 'Etiquetas_DB_Extras'")),
                  EsquemaSql::VersionExtras);
        EXPECT_EQ(otra.texto(S("SELECT valor FROM tlv_registro WHERE nombre = 'Etiquetas_DB'")), S("000024"));
        otra.sql(S("INSERT INTO TLV_CMP_PRECIOS_EXTRA (PRECIO_EMPRESA_ID, TERMINACION, REDONDEO) VALUES (%1, 90, 'B')")
                     .arg(otra.lista));
        EXPECT_EQ(ReglasListas::Lee(ss.fbDatabase, ss.fbViewTrans).value(otra.lista).terminacion, Terminacion::Noventa);
        otra.sql(S("DELETE FROM TLV_CMP_PRECIOS_EXTRA"));
    }
}

} // namespace
