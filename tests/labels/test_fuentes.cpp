// Fuentes de artículos del lote: carga por conjuntos, "Buscar", "Artículos" (filtro) y
// entradas de inventario, sobre el ERP de prueba (servidor real, sin pantalla)
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "labels/CargaMasiva.h"
#include "labels/col_Cenefa.h"

#include <QTest>

using namespace LotePrueba;

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

class Fuentes : public PruebaLote
{
protected:
    QList<int> ids(const QString &sql)
    {
        QList<int> r;
        Consulta q(e().sesion->fbDatabase, e().sesion->fbViewTrans);
        q.setSql(sql);
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r << int(q.campo(0).entero());
        q.cierra();
        return r;
    }
    // Todos los campos de cada renglón (sin el consecutivo), en orden
    static QStringList renglones(MemTable &t)
    {
        QStringList r;
        for (int i = 0; i < t.cantidad(); ++i) {
            QStringList f;
            for (int c = 0; c < t.numCampos(); ++c)
                if (t.campos()[c].nombre != QLatin1String("Consecutivo"))
                    f << t.campos()[c].nombre + QLatin1Char('=') + t.valorEn(i, c).toString();
            r << f.join(QLatin1Char('|'));
        }
        return r;
    }
};

} // namespace

// Lo mismo por conjuntos que uno por uno: todos los campos de todos los artículos, con
// listas, roles, localización, notas largas y artículos dados de baja
TEST_F(Fuentes, PorConjuntosIgualQueUnoAUno)
{
    const QString gral = QString::number(e().id("SELECT ALMACEN_ID FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL'"));
    e().ajusta({{S("AlmacenLocalizacion"), gral}, {S("Precio promo"), S("S")}});
    Guion(e().erp.empresaBd(), S("UPDATE ARTICULOS SET NOTAS_VENTAS = '%1' WHERE ARTICULO_ID = 900002;\nCOMMIT;")
                                   .arg(QString(5000, QLatin1Char('x'))));
    const QList<int> todos = ids(S("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY NOMBRE"));
    ASSERT_GT(todos.size(), 250);

    Respondedor r;
    auto uno = abre();
    for (int id : todos)
        uno->AgregaArticulo(QString(), id, 2);

    auto conjunto = abre();
    QList<PedidoArticulo> pedidos;
    for (int id : todos)
        pedidos.append({id, 2, {}});
    CargaMasiva carga(conjunto->lote());
    carga.bloque = 100; // varios bloques
    RegistroSentencias bitacora;
    const ResultadoCarga res = carga.carga(pedidos, false);
    EXPECT_EQ(res.agregados, todos.size());
    EXPECT_TRUE(res.fallos.isEmpty()) << res.fallos.join(QLatin1Char('\n')).toStdString();
    int bloques = 0;
    for (const QString &s : bitacora.ejecutadas())
        if (s.startsWith(S("EXECUTE BLOCK")))
            ++bloques;
    EXPECT_EQ(bloques, (todos.size() + 99) / 100);
    EXPECT_LT(bitacora.ejecutadas().size(), bloques + 10);

    const QStringList a = renglones(uno->mArt()), b = renglones(conjunto->mArt());
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "renglón " << i;
    EXPECT_TRUE(b.join(QString()).contains(QString(80, QLatin1Char('x')))); // el campo guarda 80
    EXPECT_TRUE(b.join(QString()).contains(S("PASILLO-Ñ-3")));
    Guion(e().erp.empresaBd(), S("UPDATE ARTICULOS SET NOTAS_VENTAS = NULL WHERE ARTICULO_ID = 900002;\nCOMMIT;"));
}

// Repetidos suman, los que ya estaban suman, los que no existen se reúnen como fallos;
// cancelar o un ajuste inválido dejan el lote como estaba
TEST_F(Fuentes, CargaSumaReuneFallosYNoTocaElLoteAlFallar)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    CargaMasiva carga(w->lote());
    const ResultadoCarga res =
        carga.carga({{kTuerca, 1, {}}, {kLlave, 2, {}}, {kTuerca, 4, {}}, {987654, 1, S("NO-EXISTE")},
                     {0, 1, S("PRUEBA-Ñ1")}, {0, 1, S("OTRA-NO")}, {kBaja, 0, {}}},
                    false);
    EXPECT_EQ(res.agregados, 2);
    EXPECT_EQ(res.sumados, 1);
    EXPECT_EQ(res.fallos, (QStringList{S("No fue posible encontrar el artículo: OTRA-NO"),
                                       S("No fue posible encontrar el artículo: NO-EXISTE")}));
    MemTable &t = w->mArt();
    ASSERT_EQ(t.cantidad(), 3);
    ASSERT_TRUE(t.busca(S("ID"), kLlave));
    EXPECT_EQ(t.entero(S("cantidad")), 3 + 2 + 1);
    ASSERT_TRUE(t.busca(S("ID"), kTuerca));
    EXPECT_EQ(t.entero(S("cantidad")), 5);
    ASSERT_TRUE(t.busca(S("ID"), kBaja));
    EXPECT_EQ(t.entero(S("cantidad")), 1); // menos de 1 cuenta como 1
    EXPECT_EQ(r.cuantos(), 0);             // el servicio no muestra nada

    const QStringList antes = renglones(t);
    // Cancelar en el avance: el lote queda igual, también al reemplazar
    const ResultadoCarga cancelada =
        carga.carga({{kLlave, 1, {}}, {900004, 1, {}}}, true, [](int hechos, int) { return hechos == 0; });
    EXPECT_TRUE(cancelada.cancelado);
    EXPECT_EQ(renglones(t), antes);
    // Ajuste de rol inválido: error antes de leer nada
    w->lote().sRol = S("x");
    EXPECT_THROW(carga.carga({{kTuerca, 1, {}}}, true), ErrorEtiquetas);
    EXPECT_EQ(renglones(t), antes);
    // Reemplazar con éxito deja sólo lo cargado
    w->lote().sRol = QString::number(e().rol("Clave principal"));
    const ResultadoCarga reemplazo = carga.carga({{kTuerca, 7, {}}}, true);
    EXPECT_EQ(reemplazo.agregados, 1);
    ASSERT_EQ(t.cantidad(), 1);
    EXPECT_EQ(t.valorEn(0, S("cantidad")).toInt(), 7);
}
