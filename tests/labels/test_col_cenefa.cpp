// Ventana "Imprimir etiquetas" y su lote sobre el ERP de prueba (servidor real, sin pantalla)
#include "ImprimeQt.h"
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "common/ComboMarcas.h"
#include "labels/col_Cenefa.h"
#include "platform/ArchivoIni.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace LotePrueba;

namespace {

constexpr quint32 kTodo = 0xFFFF;
constexpr quint32 kSinNoRegistrados = 0xFFFF & ~(1u << 5);

class Etiquetas : public PruebaLote
{
protected:
    static QString txt(MemTable &t, const char *campo) { return t.texto(QString::fromUtf8(campo)); }
    static QVariant val(MemTable &t, const char *campo) { return t.valor(QString::fromUtf8(campo)); }
    // Renglón del artículo en el lote
    static bool irA(MemTable &t, int id) { return t.busca(QStringLiteral("ID"), id); }
};

struct CasoPrecio
{
    const char *nombre;
    int articulo;
    bool precSP;
    const char *precio1, *precioSN1, *precio2, *precioSN2; // nullptr: sin valor
};

// Importe exacto del campo (el lote guarda Moneda, nunca double) o "nulo"
QString Importe(MemTable &t, const char *campo)
{
    const QVariant v = t.valor(QString::fromUtf8(campo));
    if (!v.isValid() || v.isNull())
        return QStringLiteral("nulo");
    EXPECT_EQ(v.userType(), qMetaTypeId<Moneda>()) << campo;
    return v.value<Moneda>().texto(4);
}

QString Esperado(const char *importe)
{
    return importe ? Moneda::deTexto(QString::fromLatin1(importe)).texto(4) : QStringLiteral("nulo");
}

} // namespace

// Precio n y PrecioSN n según descuento, precio del ERP y "Precio promo"
TEST_F(Etiquetas, PreciosConDescuentoYPromo)
{
    const CasoPrecio casos[] = {
        {"10 % sin promo", kLlave, false, "103.5", "103.5", "90", "90"},
        {"10 % con promo", kLlave, true, "115", "103.5", "100", "90"},
        {"sin descuento", kTuerca, false, "50", "50", "40", "40"},
        {"sin descuento con promo", kTuerca, true, "50", "50", "40", "40"},
        {"el ERP da -1", kBaja, false, "0", nullptr, "0", nullptr},
    };
    for (const CasoPrecio &c : casos) {
        SCOPED_TRACE(c.nombre);
        e().ajusta({{QStringLiteral("Precio promo"), c.precSP ? QStringLiteral("S") : QStringLiteral("N")}});
        Respondedor r;
        auto w = abre();
        ASSERT_TRUE(w->AgregaArticulo(QString(), c.articulo, 1)) << r.textos().join(QLatin1Char('|')).toStdString();
        MemTable &t = w->mArt();
        ASSERT_TRUE(irA(t, c.articulo));
        EXPECT_EQ(Importe(t, "Precio1"), Esperado(c.precio1));
        EXPECT_EQ(Importe(t, "PrecioSN1"), Esperado(c.precioSN1));
        EXPECT_EQ(Importe(t, "Precio2"), Esperado(c.precio2));
        EXPECT_EQ(Importe(t, "PrecioSN2"), Esperado(c.precioSN2));
        EXPECT_EQ(r.cuantos(), c.articulo == kBaja ? 1 : 0); // la baja se avisa al agregarla
    }
}

// Redondeo a la par en 0.0001 del precio con descuento
TEST(PrecioEtiqueta, RedondeoALaPar)
{
    struct
    {
        qint64 p;
        long double d;
        qint64 precio, sn;
    } casos[] = {
        {1150000, 10, 1035000, 1035000}, {10001, 50, 5000, 5000}, // 0.50005 -> 0.5000 (par)
        {10003, 50, 5002, 5002},                                  // 0.50015 -> 0.5002 (par)
        {999999, 0, 999999, 999999},     {333333, 33.3333L, 222222, 222222},
    };
    for (const auto &c : casos) {
        const auto r = CalculaPrecioEtiqueta(Moneda::deDiezmilesimas(c.p), c.d, false);
        EXPECT_EQ(r.Precio.diezmilesimas(), c.precio) << c.p;
        ASSERT_TRUE(r.PrecioSN.has_value());
        EXPECT_EQ(r.PrecioSN->diezmilesimas(), c.sn) << c.p;
        const auto s = CalculaPrecioEtiqueta(Moneda::deDiezmilesimas(c.p), c.d, true);
        EXPECT_EQ(s.Precio.diezmilesimas(), c.p);
        EXPECT_EQ(s.PrecioSN->diezmilesimas(), c.sn);
    }
    const auto negativo = CalculaPrecioEtiqueta(Moneda::deDiezmilesimas(-10000), 10, true);
    EXPECT_TRUE(negativo.Precio.esCero());
    EXPECT_FALSE(negativo.PrecioSN.has_value());
}

// Dos listas y dos roles: una consulta del artículo, dos llamadas de precio y dos de claves,
// en ese orden, sin preparar nada por artículo
TEST_F(Etiquetas, SentenciasPorArticuloEnOrden)
{
    Respondedor r;
    auto w = abre();
    RegistroSentencias bitacora;
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
    const QStringList primera = bitacora.ejecutadas();
    ASSERT_EQ(primera.size(), 5) << primera.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(primera[0].contains(QStringLiteral("FROM articulos a")));
    EXPECT_TRUE(primera[1].startsWith(QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO_SI")));
    EXPECT_TRUE(primera[2].startsWith(QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO_SI")));
    EXPECT_TRUE(primera[3].contains(QStringLiteral("From CLAVES_ARTICULOS ca")));
    EXPECT_TRUE(primera[4].contains(QStringLiteral("From CLAVES_ARTICULOS ca")));

    bitacora.limpia();
    ASSERT_TRUE(w->AgregaArticulo(QStringLiteral("PRUEBA-2"), 0, 1));
    const QStringList segunda = bitacora.ejecutadas();
    ASSERT_EQ(segunda.size(), 6); // búsqueda por clave y las cinco del artículo
    EXPECT_TRUE(segunda[0].contains(QStringLiteral("FROM claves_articulos")));
    EXPECT_EQ(bitacora.preparaciones(), 1); // sólo la búsqueda por clave, la primera vez
    bitacora.limpia();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 1));
    EXPECT_EQ(bitacora.ejecutadas().size(), 5);
    EXPECT_EQ(bitacora.preparaciones(), 0);
    EXPECT_EQ(r.cuantos(), 1); // sólo el aviso del precio cero

    // Claves y contenido del empaque por rol
    MemTable &t = w->mArt();
    ASSERT_TRUE(irA(t, kLlave));
    EXPECT_EQ(txt(t, "Clave1"), QStringLiteral("7509999000011"));
    EXPECT_EQ(txt(t, "Clave2"), QStringLiteral("EMP-ÁÉ-12"));
    EXPECT_EQ(txt(t, "Contenido_Empaque2"), QStringLiteral("12"));
    EXPECT_EQ(txt(t, "Notas_Ventas"), QStringLiteral("Pregunte por el juego completo"));
    EXPECT_EQ(t.fecha(QStringLiteral("Fecha_ultima_compra")), QDate(2024, 3, 1));
    EXPECT_EQ(t.entero(QStringLiteral("Puntos")), 7);
    EXPECT_DOUBLE_EQ(t.real(QStringLiteral("dscto")), 10.0);
    ASSERT_TRUE(irA(t, kTuerca));
    EXPECT_EQ(txt(t, "Clave2"), QString());
    EXPECT_EQ(txt(t, "Contenido_Empaque2"), QStringLiteral("0"));
    EXPECT_EQ(t.fecha(QStringLiteral("Fecha_ultima_compra")), QDate(1899, 12, 30)); // nunca comprado
}

// Artículo ya en el lote, cantidades menores que 1, claves de cualquier rol
TEST_F(Etiquetas, AgregarYBuscarPorClave)
{
    Respondedor r;
    auto w = abre();
    MemTable &t = w->mArt();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 0)); // cuenta como 1
    ASSERT_TRUE(irA(t, kLlave));
    EXPECT_EQ(t.entero(QStringLiteral("cantidad")), 1);
    t.edita();
    t.asigna(QStringLiteral("Precio1"), 99.0); // el renglón conserva lo que tenía
    t.graba();
    {
        RegistroSentencias bitacora;
        ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
        ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, -5));
        EXPECT_TRUE(bitacora.entradas().empty());
    }
    ASSERT_TRUE(irA(t, kLlave));
    EXPECT_EQ(t.entero(QStringLiteral("cantidad")), 5);
    EXPECT_DOUBLE_EQ(t.real(QStringLiteral("Precio1")), 99.0);
    EXPECT_EQ(t.cantidad(), 1);

    // Por la caja de la clave: el código de barras encuentra el artículo; el renglón lleva la
    // clave del rol de la etiqueta (la baja no tiene clave principal)
    w->vClave->setText(QStringLiteral("7509999000035"));
    QTest::keyClick(w->vClave, Qt::Key_Return);
    ASSERT_TRUE(irA(t, kBaja));
    EXPECT_EQ(txt(t, "clave"), QString());
    EXPECT_EQ(w->vClave->text(), QStringLiteral("7509999000035"));
    w->vClave->setText(QStringLiteral("PRUEBA-Ñ1"));
    QTest::keyClick(w->vClave, Qt::Key_Return);
    ASSERT_TRUE(irA(t, kLlave));
    EXPECT_EQ(t.entero(QStringLiteral("cantidad")), 6);
    EXPECT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString(); // precio cero de la baja

    w->vClave->setText(QStringLiteral("NO-EXISTE"));
    QTest::keyClick(w->vClave, Qt::Key_Return);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("No se encontró el artículo con la clave: NO-EXISTE"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Aviso del sistema"));
    EXPECT_FALSE(w->AgregaArticulo(QStringLiteral("NO-EXISTE"), 0, 1));
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("No fue posible encontrar el artículo"));
    EXPECT_EQ(t.cantidad(), 2);
    EXPECT_EQ(w->BuscaIdPorClave(QStringLiteral("prueba-ñ1")), 0); // comparación exacta
}

TEST_F(Etiquetas, DosEscaneosSeguidos)
{
    // El lector escribe la clave y Enter; la clave queda seleccionada y el siguiente escaneo la reemplaza
    Respondedor r;
    auto w = abre();
    MemTable &t = w->mArt();
    auto escanea = [&](const QString &clave) {
        QTest::keyClicks(w->vClave, clave);
        QTest::keyClick(w->vClave, Qt::Key_Return);
    };
    escanea(QStringLiteral("PRUEBA-2"));
    EXPECT_EQ(w->vClave->text(), QStringLiteral("PRUEBA-2"));
    EXPECT_EQ(w->vClave->selectedText(), QStringLiteral("PRUEBA-2"));
    escanea(QStringLiteral("7509999000011"));
    EXPECT_EQ(w->vClave->text(), QStringLiteral("7509999000011"));
    EXPECT_TRUE(irA(t, kTuerca));
    EXPECT_TRUE(irA(t, kLlave));
    // Una clave que no existe también queda seleccionada
    escanea(QStringLiteral("NO-EXISTE"));
    EXPECT_EQ(w->vClave->selectedText(), QStringLiteral("NO-EXISTE"));
    escanea(QStringLiteral("PRUEBA-2"));
    ASSERT_TRUE(irA(t, kTuerca));
    EXPECT_EQ(t.entero(QStringLiteral("cantidad")), 2);
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral("No se encontró el artículo con la clave: NO-EXISTE")});

    // Dos lecturas pegadas: más larga que la columna del ERP, un solo aviso en español
    r.limpia();
    w->vClave->setText(QStringLiteral("75099990000117509999000011"));
    QTest::keyClick(w->vClave, Qt::Key_Return);
    ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("La clave \"75099990000117509999000011\" tiene 26 caracteres")))
        << r.ultimo().texto.toStdString();
    EXPECT_FALSE(r.ultimo().texto.contains(QStringLiteral("parámetro")));
    EXPECT_EQ(r.ultimo().flags, MsjInformacion);
    EXPECT_EQ(t.cantidad(), 2);
}

TEST_F(Etiquetas, PrecioCeroSeMarcaSeAvisaYSePregunta)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
    EXPECT_EQ(r.cuantos(), 0) << r.textos().join(QLatin1Char('|')).toStdString();
    // El ERP da -1 para el artículo dado de baja: aviso al agregarlo y renglón marcado
    ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 1));
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Se agregó \"Artículo dado de baja\".\rArtículo descontinuado: su "
                                               "etiqueta saldría con precio $0.00."));
    EXPECT_EQ(r.ultimo().flags, MsjAdvertencia);
    QAbstractItemModel *m = w->Grid->model();
    EXPECT_FALSE(m->data(m->index(0, ColArticulo), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(1, ColArticulo), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(m->data(m->index(1, ColClave), Qt::ToolTipRole).toString().startsWith(QStringLiteral("Artículo descontinuado")));
    // El título del precio dice cuál es
    EXPECT_TRUE(m->headerData(ColExtra + 1, Qt::Horizontal).toString().endsWith(QStringLiteral("(con IVA y descuento)")))
        << m->headerData(ColExtra + 1, Qt::Horizontal).toString().toStdString();

    // Imprimir pregunta antes; "No" (la respuesta por omisión) no sigue a la impresión
    r.limpia();
    r.responde(IDNO);
    w->bImprimir->click();
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Un artículo marcado para imprimir tiene precio cero")));
    EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("\rArtículo dado de baja\r")));
    EXPECT_EQ(r.ultimo().flags, MsjPreguntaNo);
    // "Sí" sigue a la pregunta de siempre (que aquí se contesta "No")
    r.limpia();
    r.responde(IDYES).responde(IDNO);
    w->bImprimir->click();
    EXPECT_EQ(r.cuantos(), 2);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("¿Desea iniciar la impresión de las etiquetas?"));
    // Sin marcar para imprimir, no se pregunta
    w->mArt().irAFila(1);
    w->mArt().edita();
    w->mArt().asigna(QStringLiteral("imprimir"), false);
    w->mArt().graba();
    r.limpia();
    r.responde(IDNO);
    w->bImprimir->click();
    EXPECT_EQ(r.textos(), QStringList{QStringLiteral("¿Desea iniciar la impresión de las etiquetas?")});
}

// Nombres y claves con acentos del ERP tal como se ven en la rejilla
TEST_F(Etiquetas, AcentosEnLaRejilla)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QStringLiteral("PRUEBA-Ñ1"), 0, 1));
    const int demo = e().id("SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE NOMBRE STARTING WITH 'Flexómetro'");
    ASSERT_GT(demo, 0);
    ASSERT_TRUE(w->AgregaArticulo(QString(), demo, 1));
    const QAbstractItemModel *m = w->Grid->model();
    EXPECT_EQ(m->data(m->index(0, ColClave)).toString(), QStringLiteral("PRUEBA-Ñ1"));
    EXPECT_EQ(m->data(m->index(0, ColArticulo)).toString(), QStringLiteral("Llave de prueba ñandú"));
    EXPECT_TRUE(m->data(m->index(1, ColArticulo)).toString().startsWith(QStringLiteral("Flexómetro con freno")));
    EXPECT_EQ(m->headerData(ColArticulo, Qt::Horizontal).toString(), QStringLiteral("Artículo"));
    EXPECT_EQ(m->headerData(ColExtra + 2 + 2, Qt::Horizontal).toString(), QStringLiteral("C2: Código de empaque"));
    EXPECT_EQ(m->data(m->index(0, ColExtra + 2 + 2)).toString(), QStringLiteral("EMP-ÁÉ-12"));
    EXPECT_EQ(m->data(m->index(0, ColExtra + 1)).toString(), QStringLiteral("103.50"));
    EXPECT_FALSE(w->Grid->isColumnHidden(ColDescuento)); // se mostró con el primer descuento
}

// Columnas, cambio de listas y roles, modo y permisos
TEST_F(Etiquetas, EstructuraModoYPermisos)
{
    Respondedor r(IDYES);
    auto w = abre();
    EXPECT_EQ(w->LastPrecIndex, ColExtra + 2);
    EXPECT_EQ(w->cbPrecio->texto(), QStringLiteral("Mayoreo, Precio de lista")); // en el orden de la lista
    EXPECT_EQ(w->lote().tNomPrecio, (QStringList{QStringLiteral("Precio de lista"), QStringLiteral("Mayoreo")}));
    EXPECT_EQ(w->cbPrecio->nombre(0), QStringLiteral("Distribuidor")); // por nombre
    EXPECT_TRUE(w->Grid->isColumnHidden(ColDescuento));
    EXPECT_TRUE(w->Grid->isColumnHidden(ColExtra));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2));

    // Quitar todas las listas: sin campos ni columnas de precio, el lote queda vacío
    w->cbPrecio->showPopup();
    for (int i = 0; i < w->cbPrecio->cantidad(); ++i)
        w->cbPrecio->marca(i, false);
    w->cbPrecio->hidePopup();
    EXPECT_EQ(w->mArt().cantidad(), 0);
    EXPECT_EQ(w->LastPrecIndex, -1);
    EXPECT_EQ(w->mArt().indiceCampo(QStringLiteral("Precio1")), -1);
    EXPECT_EQ(w->Grid->model()->columnCount(), ColExtra + 1 + 2);
    EXPECT_EQ(w->cbPrecio->texto(), QStringLiteral("< Seleccione una lista >"));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2));

    // Un rol: otra estructura, lote vacío
    w->cbClaves->showPopup();
    w->cbClaves->marca(0, false);
    w->cbClaves->marca(1, false);
    w->cbClaves->marca(2, true);
    w->cbClaves->hidePopup();
    EXPECT_EQ(w->mArt().cantidad(), 0);
    EXPECT_EQ(w->lote().tIDClaves.size(), 1);
    EXPECT_EQ(w->mArtImp().indiceCampo(QStringLiteral("Clave2")), -1);
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));

    // Modo sin registro: mensaje, lote vacío, ajuste compartido escrito
    ASSERT_TRUE(w->chNoRegistrados->isVisible());
    w->chNoRegistrados->click();
    EXPECT_EQ(
        r.ultimo().texto,
        QStringLiteral("Se iniciara nuevo documento con la configuración de artículos no registrados en Microsip."));
    EXPECT_EQ(w->mArt().cantidad(), 0);
    EXPECT_EQ(e().sesion->ajuste(QStringLiteral("Art s/ registro")), QStringLiteral("S"));
    EXPECT_FALSE(w->Grid->isColumnHidden(ColExtra));
    EXPECT_TRUE(w->Grid->isColumnHidden(ColPuntos));
    EXPECT_TRUE(w->AgregaNoRegistrado(QStringLiteral("X-1"), QStringLiteral("Tornillo suelto"),
                                      QStringLiteral("caja 4"), QStringLiteral("3")));
    EXPECT_FALSE(w->AgregaNoRegistrado(QStringLiteral("X-2"), QString(), QString(), QStringLiteral("1")));
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("El artículo con clave X-2 no tiene nombre."));
    EXPECT_FALSE(
        w->AgregaNoRegistrado(QStringLiteral("X-3"), QStringLiteral("Algo"), QString(), QStringLiteral("tres")));
    EXPECT_EQ(w->mArt().cantidad(), 1);
    EXPECT_EQ(w->mArt().texto(QStringLiteral("Localizacion")), QStringLiteral("caja 4"));
    EXPECT_TRUE(w->modelo->flags(w->modelo->index(0, ColClave)) & Qt::ItemIsEditable);
    w->vClave->setText(QStringLiteral("PRUEBA-2"));
    QTest::keyClick(w->vClave, Qt::Key_Return);
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("Tiene activa la configuración para articulos no registrados."));
    // "Nuevo" sin preguntar deja un renglón para escribir
    const int antes = r.cuantos();
    w->bNuevo->click();
    EXPECT_EQ(r.cuantos(), antes);
    EXPECT_EQ(w->mArt().cantidad(), 1);
    EXPECT_TRUE(w->mArt().texto(QStringLiteral("articulo")).isEmpty());

    w->chNoRegistrados->click();
    EXPECT_EQ(w->mArt().cantidad(), 0);
    EXPECT_EQ(e().sesion->ajuste(QStringLiteral("Art s/ registro")), QStringLiteral("N"));
    EXPECT_FALSE(w->modelo->flags(w->modelo->index(0, ColClave)) & Qt::ItemIsEditable);

    // Sin el permiso: modo registrado aunque el ajuste diga "S", y el ajuste no cambia
    e().ajusta({{QStringLiteral("Art s/ registro"), QStringLiteral("S")}});
    auto sinPermiso = abre(kSinNoRegistrados);
    EXPECT_FALSE(sinPermiso->lote().sinRegistro());
    EXPECT_FALSE(sinPermiso->chNoRegistrados->isVisible());
    EXPECT_TRUE(sinPermiso->Grid->isColumnHidden(ColExtra));
    EXPECT_TRUE(sinPermiso->AgregaArticulo(QString(), kTuerca, 1));
    EXPECT_EQ(e().sesion->ajuste(QStringLiteral("Art s/ registro")), QStringLiteral("S"));

    // Permisos de la barra: sólo "Exportar a hoja de cálculo"
    auto soloExcel = abre(8);
    EXPECT_FALSE(soloExcel->vClave->isEnabled());
    EXPECT_FALSE(soloExcel->bBuscar->isEnabled());
    EXPECT_FALSE(soloExcel->bImprimir->isEnabled());
    EXPECT_FALSE(soloExcel->bColectora->isEnabled());
    EXPECT_TRUE(soloExcel->bExcel->isEnabled());
    EXPECT_TRUE(soloExcel->bNuevo->isEnabled());
}

// "SeleccionarPrecio" = "N": la lista no cambia al cerrarse; ni el INI invertido
TEST_F(Etiquetas, ListasDeSoloLecturaYRespaldoIni)
{
    Respondedor r;
    e().ajusta({{QStringLiteral("SeleccionarPrecio"), QStringLiteral("N")},
                {QStringLiteral("SeleccionarClave"), QString()},
                {QStringLiteral("com"), QString()},
                {QStringLiteral("BarTenderParams"), QString()},
                {QStringLiteral("ModifP1"), QString()},
                {QStringLiteral("CarpetaFormatos"), QString()}});
    // En el INI: "SeleccionarClave" verdadero da "N"; "ModifP1" verdadero da "S"
    ArchivoIni ini(RutaIni());
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("SeleccionarClave"), QStringLiteral("1"));
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("ModifP1"), QStringLiteral("1"));
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("com"), QStringLiteral("4"));
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("CarpetaFormatos"), QStringLiteral("/opt/formatos"));
    auto w = abre();
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("SeleccionarClave"), QString());
    ini.escribeTexto(QStringLiteral("Etiquetas"), QStringLiteral("ModifP1"), QString());
    const ConfiguracionEtiquetas &c = w->lote().cfg;
    EXPECT_EQ(c.SeleccionarPrecio, QStringLiteral("N"));
    EXPECT_EQ(c.SeleccionarClave, QStringLiteral("N"));
    EXPECT_TRUE(c.bModifP1);
    EXPECT_EQ(c.Puerto, 4);
    EXPECT_EQ(c.BarParam, QStringLiteral("/P /X"));
    EXPECT_EQ(c.Address, QStringLiteral("A"));
    EXPECT_EQ(c.CarpetaFmt, QStringLiteral("/opt/formatos/"));
    EXPECT_TRUE(w->cbPrecio->soloLectura());
    EXPECT_TRUE(w->cbClaves->soloLectura());
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 1));
    w->cbPrecio->showPopup();
    w->cbPrecio->marca(0, true); // no toma efecto: sólo lectura
    w->cbPrecio->hidePopup();
    EXPECT_EQ(w->mArt().cantidad(), 1);
    EXPECT_EQ(w->lote().tIDPrecio.size(), 2);
}

// Campos particulares: el de lista da el texto desplegado
TEST_F(Etiquetas, CamposParticularesDeLista)
{
    Respondedor r;
    const int color = e().id("SELECT ATRIBUTO_ID FROM ATRIBUTOS WHERE NOMBRE_COLUMNA = 'COLOR'");
    const int material = e().id("SELECT ATRIBUTO_ID FROM ATRIBUTOS WHERE NOMBRE_COLUMNA = 'MATERIAL'");
    e().ajusta({{QStringLiteral("CampoPartEtiqueta1"), QString::number(color)},
                {QStringLiteral("CampoPartEtiqueta3"), QString::number(material)},
                {QStringLiteral("CampoPartEtiqueta4"), QStringLiteral("0")},
                {QStringLiteral("CampoPartEtiqueta5"), QStringLiteral("987654")}});
    auto w = abre();
    EXPECT_EQ(w->lote().tCampPart, (QStringList{QStringLiteral("kCOLOR"), QStringLiteral("kMATERIAL")}));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
    ASSERT_TRUE(
        w->AgregaNoRegistrado(QStringLiteral("N-1"), QStringLiteral("Sin registro"), QString(), QStringLiteral("1")));
    MemTable &imp = w->mArtImp();
    MemTable &t = w->mArt();
    t.primero();
    imp.agrega();
    w->lote().LlenaCamposParticulares();
    EXPECT_EQ(imp.texto(QStringLiteral("kCOLOR")), QStringLiteral("Azul"));
    EXPECT_EQ(imp.texto(QStringLiteral("kMATERIAL")), QStringLiteral("Acero forjado"));
    imp.graba();
    t.siguiente();
    imp.agrega();
    w->lote().LlenaCamposParticulares();
    EXPECT_TRUE(imp.esNulo(QStringLiteral("kCOLOR")));
    imp.graba();
    // Tipos y longitudes de la tabla de impresión
    const auto &campos = imp.campos();
    const int k = imp.indiceCampo(QStringLiteral("kCOLOR"));
    EXPECT_TRUE(campos[k].marcaLista);
    EXPECT_EQ(campos[k].longitud, 50);
    EXPECT_EQ(t.campos()[t.indiceCampo(QStringLiteral("kCOLOR"))].longitud, 80);
    EXPECT_EQ(campos[imp.indiceCampo(QStringLiteral("kMATERIAL"))].longitud, 30);
    EXPECT_GE(imp.indiceCampo(QStringLiteral("precio")), 0);
    EXPECT_EQ(imp.indiceCampo(QStringLiteral("Precio1")), -1);
    EXPECT_EQ(campos[imp.indiceCampo(QStringLiteral("ClaveAlt"))].longitud, 100);
    EXPECT_EQ(imp.nombresCampos().mid(12, 3),
              (QStringList{QStringLiteral("precio"), QStringLiteral("PrecioSN1"), QStringLiteral("Precio2")}));
    EXPECT_EQ(imp.nombresCampos().last(), QStringLiteral("Nota_General"));
}

// "ModificaPrecio" sin "ModifP1": el precio se edita sólo en renglones con precio 0
TEST_F(Etiquetas, EdicionDelPrecio)
{
    Respondedor r;
    e().ajusta({{QStringLiteral("ModificaPrecio"), QStringLiteral("S")}});
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kBaja, 1));   // precio 0
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 1)); // precio 50
    w->mArt().asignaEn(1, w->mArt().indiceCampo(QStringLiteral("Precio1")), 12.5);
    const QModelIndex cero = w->modelo->index(0, ColExtra + 1);
    const QModelIndex docena = w->modelo->index(1, ColExtra + 1);
    w->Grid->setCurrentIndex(cero);
    EXPECT_TRUE(w->modelo->flags(cero) & Qt::ItemIsEditable);
    w->Grid->setCurrentIndex(docena);
    EXPECT_FALSE(w->modelo->flags(docena) & Qt::ItemIsEditable);
    EXPECT_FALSE(w->modelo->setData(docena, 1.0));
    w->Grid->setCurrentIndex(cero);
    EXPECT_TRUE(w->modelo->setData(cero, 33.0));
    w->mArt().irAFila(0);
    EXPECT_DOUBLE_EQ(w->mArt().real(QStringLiteral("Precio1")), 33.0);
    EXPECT_TRUE(w->mArt().esNulo(QStringLiteral("PrecioSN1"))); // no se recalcula

    e().ajusta({{QStringLiteral("ModifP1"), QStringLiteral("S")}});
    auto siempre = abre();
    ASSERT_TRUE(siempre->AgregaArticulo(QString(), kTuerca, 1));
    const QModelIndex precio = siempre->modelo->index(0, ColExtra + 1);
    EXPECT_TRUE(siempre->modelo->flags(precio) & Qt::ItemIsEditable);
    // Con el teclado: el editor muestra el importe y guarda exactamente lo escrito (nunca un double)
    siempre->Grid->setCurrentIndex(precio);
    siempre->Grid->edit(precio);
    auto *editor = siempre->Grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("50.00"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("19.99"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // el delegado confirma en el siguiente ciclo
    MemTable &t = siempre->mArt();
    t.irAFila(0);
    EXPECT_EQ(t.valor(QStringLiteral("Precio1")).userType(), qMetaTypeId<Moneda>());
    EXPECT_EQ(t.moneda(QStringLiteral("Precio1")), Moneda::deTexto(QStringLiteral("19.99")));
    EXPECT_EQ(siempre->modelo->data(precio).toString(), QStringLiteral("19.99"));
}

// Menú de la rejilla
TEST_F(Etiquetas, MenuDeSeleccion)
{
    Respondedor r;
    auto w = abre();
    for (int id : {kLlave, kTuerca, kBaja})
        ASSERT_TRUE(w->AgregaArticulo(QString(), id, 1));
    MemTable &t = w->mArt();
    const int imp = t.indiceCampo(QStringLiteral("imprimir"));
    t.asignaEn(1, imp, false);
    t.irAFila(2);
    w->aInvertirSeleccion->trigger();
    EXPECT_EQ(t.recno(), 2);
    EXPECT_EQ(t.valorEn(0, imp), QVariant(false));
    EXPECT_EQ(t.valorEn(1, imp), QVariant(true));
    EXPECT_EQ(t.valorEn(2, imp), QVariant(false));
    w->aSeleccionarTodo->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.valorEn(i, imp), QVariant(true));
    w->aQuitarSeleccion->trigger();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.valorEn(i, imp), QVariant(false));
    // El orden es el de entrada; Ctrl+Supr borra el renglón enfocado
    EXPECT_EQ(t.valorEn(0, QStringLiteral("ID")).toInt(), kLlave);
    w->Grid->setCurrentIndex(w->modelo->index(1, ColClave));
    QTest::keyRelease(w->Grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(t.cantidad(), 2);
    EXPECT_EQ(t.valorEn(1, QStringLiteral("ID")).toInt(), kBaja);
    // "Nuevo" pregunta en modo registrado
    r.responde(IDNO);
    w->bNuevo->click();
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("¿Desea limpiar la lista de artículos?"));
    EXPECT_EQ(r.ultimo().titulo, QStringLiteral("Limpiar"));
    EXPECT_EQ(t.cantidad(), 2);
    r.responde(IDYES);
    w->bNuevo->click();
    EXPECT_EQ(t.cantidad(), 0);
    // "Buscar" abre la lista de artículos; cancelada, el lote no cambia
    GuionDialogos guion;
    w->bBuscar->click();
    EXPECT_EQ(guion.clases(), QStringList{QStringLiteral("TFListaCh")});
    EXPECT_EQ(t.cantidad(), 0);
}

// Fallas remendadas: almacén que no es número, error de la base a media alta
TEST_F(Etiquetas, AlmacenNoNumericoYLocalizacion)
{
    Respondedor r;
    e().ajusta({{QStringLiteral("AlmacenLocalizacion"), QStringLiteral("1) or (1=1")}});
    {
        auto w = abre();
        RegistroSentencias bitacora;
        EXPECT_FALSE(w->AgregaArticulo(QString(), kLlave, 1));
        EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("AlmacenLocalizacion")));
        EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("no es un número entero")));
        for (const QString &s : bitacora.ejecutadas())
            EXPECT_FALSE(s.contains(QStringLiteral("FROM articulos a")));
        EXPECT_EQ(w->mArt().cantidad(), 0);
    }
    const int gral = e().id("SELECT ALMACEN_ID FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL'");
    e().ajusta({{QStringLiteral("AlmacenLocalizacion"), QString::number(gral)}});
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
    EXPECT_EQ(w->mArt().texto(QStringLiteral("Localizacion")), QStringLiteral("PASILLO-Ñ-3"));
    EXPECT_FALSE(w->AgregaArticulo(QString(), 12345678, 1)); // id que el ERP no tiene
    EXPECT_EQ(r.ultimo().texto, QStringLiteral("No fue posible encontrar el artículo"));
    EXPECT_EQ(w->mArt().cantidad(), 1);
    EXPECT_EQ(w->mArt().estado(), MemTable::Estado::Navegando);
}

// "Rol_clave_etiquetas" que no es número: no se agrega nada
TEST_F(Etiquetas, RolNoNumerico)
{
    Respondedor r;
    e().ajusta({{QStringLiteral("Rol_clave_etiquetas"), QStringLiteral("x")}});
    auto w = abre();
    EXPECT_FALSE(w->AgregaArticulo(QString(), kLlave, 1));
    EXPECT_TRUE(r.ultimo().texto.contains(QStringLiteral("Rol_clave_etiquetas")));
    EXPECT_EQ(w->mArt().cantidad(), 0);
}

// Formatos de BarTender de la carpeta configurada: se elige el último usado o el primero
TEST_F(Etiquetas, FormatosDeLaCarpeta)
{
    Respondedor r;
    QTemporaryDir fmt;
    for (const char *n : {"anaquel.btw", "cenefa.btw", "notas.txt"}) {
        QFile f(fmt.path() + QLatin1Char('/') + QString::fromUtf8(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    e().ajusta(
        {{QStringLiteral("CarpetaFormatos"), fmt.path()}, {QStringLiteral("Formato"), QStringLiteral("cenefa")}});
    auto w = abre();
    ASSERT_EQ(w->cbFormato->count(), 2);
    EXPECT_EQ(w->cbFormato->currentText(), QStringLiteral("cenefa"));
    EXPECT_FALSE(w->cbFormato->isVisible());
    e().ajusta({{QStringLiteral("Formato"), QStringLiteral("otro")}});
    auto otra = abre();
    EXPECT_EQ(otra->cbFormato->currentText(), QStringLiteral("anaquel"));
    e().ajusta({{QStringLiteral("CarpetaFormatos"), QString()}, {QStringLiteral("Formato"), QString()}});
}

// Modo sin registro: entrar a la rejilla vacía deja un renglón para escribir; Enter avanza de celda
TEST_F(Etiquetas, RejillaSinRegistro)
{
    Respondedor r;
    e().ajusta({{QStringLiteral("Art s/ registro"), QStringLiteral("S")}});
    auto w = abre();
    ASSERT_TRUE(w->lote().sinRegistro());
    EXPECT_TRUE(w->Grid->isColumnHidden(ColExtra + 1)); // precios ocultos
    EXPECT_EQ(w->mArt().cantidad(), 0);
    QFocusEvent entra(QEvent::FocusIn);
    QApplication::sendEvent(w->Grid, &entra);
    ASSERT_EQ(w->mArt().cantidad(), 1);
    EXPECT_EQ(w->Grid->currentIndex().column(), int(ColClave));
    EXPECT_TRUE(w->mArt().booleano(QStringLiteral("imprimir")));
    w->modelo->setData(w->modelo->index(0, ColClave), QStringLiteral("A-1"));
    w->modelo->setData(w->modelo->index(0, ColArticulo), QStringLiteral("Artículo a mano"));
    w->modelo->setData(w->modelo->index(0, ColExtra), QStringLiteral("pasillo 2"));
    EXPECT_EQ(w->mArt().valorEn(0, QStringLiteral("Localizacion")).toString(), QStringLiteral("pasillo 2"));
    QTest::keyClick(w->Grid, Qt::Key_Return);
    EXPECT_EQ(w->Grid->currentIndex().column(), int(ColArticulo));
    QTest::keyClick(w->Grid, Qt::Key_Return);
    EXPECT_EQ(w->Grid->currentIndex().column(), int(ColEtiquetas));
    EXPECT_EQ(w->mArt().cantidad(), 1);
}
