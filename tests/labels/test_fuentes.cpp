// Fuentes de artículos del lote: carga por conjuntos, "Buscar", "Artículos" (filtro) y
// entradas de inventario, sobre el ERP de prueba (servidor real, sin pantalla)
#include "LotePrueba.h"
#include "Respondedor.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "common/Util.h"
#include "db/ListaCh.h"
#include "db/Registro.h"
#include "labels/CargaMasiva.h"
#include "labels/addArticulos.h"
#include "labels/cmp_buscacompra.h"
#include "labels/col_Cenefa.h"
#include "platform/ArchivoIni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace LotePrueba;

namespace {

// Turns a UTF-8 literal into a QString, so accented text such as "Tornillería" or "PRUEBA-Ñ1"
// compares equal to what the program reads back.
QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Adds two helpers to the lot fixture: ids reads an integer list from the test database, and
// renglones flattens a MemTable into strings so that two loads can be compared row by row.
class Fuentes : public PruebaLote
{
protected:
    // Runs the SQL on the session's view transaction and returns the first column of each row as
    // an int, in the order the query yields them. Callers compare these lists as-is, so the SQL
    // must fix the order (for example ORDER BY NOMBRE).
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
        // Each row becomes "field=value|field=value" in field order. Consecutivo is skipped, so
        // two tables compare equal on their data fields alone.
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
    // The GRAL warehouse is set as the location warehouse, and a 5000-character note goes on
    // article 900002. The loaded rows then include a location and a note far longer than the field
    // keeps.
    const QString gral = QString::number(e().id("SELECT ALMACEN_ID FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL'"));
    e().ajusta({{S("AlmacenLocalizacion"), gral}, {S("Precio promo"), S("S")}});
    Guion(e().erp.empresaBd(), S("UPDATE ARTICULOS SET NOTAS_VENTAS = '%1' WHERE ARTICULO_ID = 900002;\nCOMMIT;")
                                   .arg(QString(5000, QLatin1Char('x'))));
    // More than 250 articles with blocks of 100 forces at least three EXECUTE BLOCK statements.
    const QList<int> todos = ids(S("SELECT ARTICULO_ID FROM ARTICULOS ORDER BY NOMBRE"));
    ASSERT_GT(todos.size(), 250);

    Respondedor r;
    // Reference load: every article is added one at a time with quantity 2, into its own window.
    auto uno = abre();
    for (int id : todos)
        uno->AgregaArticulo(QString(), id, 2);

    auto conjunto = abre();
    // The same ids and quantity, with an empty key, go in as one batch to a second window.
    QList<PedidoArticulo> pedidos;
    for (int id : todos)
        pedidos.append({id, 2, {}});
    CargaMasiva carga(conjunto->lote());
    carga.bloque = 100; // varios bloques
    // Records the statements executed while it lives, so the EXECUTE BLOCK statements sent by the
    // batch load can be counted.
    RegistroSentencias bitacora;
    const ResultadoCarga res = carga.carga(pedidos, false);
    EXPECT_EQ(res.agregados, todos.size());
    EXPECT_TRUE(res.fallos.isEmpty()) << res.fallos.join(QLatin1Char('\n')).toStdString();
    int bloques = 0;
    for (const QString &s : bitacora.ejecutadas())
        if (s.startsWith(S("EXECUTE BLOCK")))
            ++bloques;
    // Ceiling division. With 260 articles, (260 + 99) / 100 = 3 blocks are expected.
    EXPECT_EQ(bloques, (todos.size() + 99) / 100);
    // Fewer than bloques + 10 statements in all, so nearly all of the load happens inside the
    // blocks rather than per article.
    EXPECT_LT(bitacora.ejecutadas().size(), bloques + 10);

    // ASSERT_EQ stops at the first differing row and reports its index, so one mismatch does not
    // flood the output.
    const QStringList a = renglones(uno->mArt()), b = renglones(conjunto->mArt());
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << "renglón " << i;
    // Only 80 of the 5000 'x' characters survive, so the long note was loaded and cut to the field
    // size.
    EXPECT_TRUE(b.join(QString()).contains(QString(80, QLatin1Char('x')))); // el campo guarda 80
    EXPECT_TRUE(b.join(QString()).contains(S("PASILLO-Ñ-3")));
    // Clears the note again so other tests see the original article data.
    Guion(e().erp.empresaBd(), S("UPDATE ARTICULOS SET NOTAS_VENTAS = NULL WHERE ARTICULO_ID = 900002;\nCOMMIT;"));
}

// Repetidos suman, los que ya estaban suman, los que no existen se reúnen como fallos;
// cancelar o un ajuste inválido dejan el lote como estaba
TEST_F(Fuentes, CargaSumaReuneFallosYNoTocaElLoteAlFallar)
{
    Respondedor r;
    auto w = abre();
    // kLlave is already in the lot with quantity 3 before the batch runs.
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    CargaMasiva carga(w->lote());
    // Worked expectations: kTuerca appears twice (1 + 4 = 5). kLlave is reached by its id (2) and
    // by its key PRUEBA-Ñ1 with id 0 (1), giving 3 + 2 + 1. kBaja with quantity 0 is added as 1.
    // Id 987654 and key OTRA-NO are not found.
    const ResultadoCarga res =
        carga.carga({{kTuerca, 1, {}}, {kLlave, 2, {}}, {kTuerca, 4, {}}, {987654, 1, S("NO-EXISTE")},
                     {0, 1, S("PRUEBA-Ñ1")}, {0, 1, S("OTRA-NO")}, {kBaja, 0, {}}},
                    false);
    // agregados counts the new rows, kTuerca and kBaja. sumados counts kLlave, which was already
    // in the lot.
    EXPECT_EQ(res.agregados, 2);
    EXPECT_EQ(res.sumados, 1);
    // The failure list is compared in exactly this order, OTRA-NO before NO-EXISTE.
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

    // Snapshot used to prove that the cancelled load and the failed load leave the table
    // untouched.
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

namespace {

// Consulta del filtro tal como la arma el programa original (uniones y DISTINCT): la
// referencia contra la que se compara la de EXISTS
QList<int> IdsReferencia(Sesion &s, const FiltroArticulos &f)
{
    // The LEFT JOINs on classifiers and prices can give an article several rows. DISTINCT over id
    // and existence narrows them, and the r.last() check below drops a repeat only when it follows
    // the same id.
    Consulta q(s.fbDatabase, s.fbViewTrans);
    q.agrega(S("SELECT distinct a.articulo_id,"));
    q.agrega(S("  (select EXISTENCIA from EXIVAL_ART(a.articulo_id,:alm, current_date, 'N'))"));
    q.agrega(S("FROM articulos a"));
    q.agrega(S("  LEFT JOIN lineas_articulos l on l.linea_articulo_id = a.linea_articulo_id"));
    q.agrega(S("  LEFT JOIN elementos_cat_clasif e on e.elemento_id = a.articulo_id"));
    q.agrega(S("  LEFT JOIN clasificadores_cat_valores v on v.valor_clasif_id = e.valor_clasif_id"));
    q.agrega(S("  LEFT JOIN clasificadores_cat  c on c.clasificador_id = v.clasificador_id"));
    q.agrega(S("  LEFT JOIN precios_articulos p on p.articulo_id = a.articulo_id"));
    QStringList w;
    if (!f.todos) {
        if (f.ultimos)
            w << S("cast (p.fecha_hora_ult_modif as date) between :fecha1 and :fecha2");
        if (f.clasificadores)
            w << S("c.clasificador_id ='%1'").arg(f.IDclasi);
        if (f.linea)
            w << S("l.linea_articulo_id ='%1'").arg(f.IDlinea);
    }
    if (!w.isEmpty())
        q.agrega(S("where ") + w.join(S(" and ")));
    // Without the warehouse filter, :alm is bound to 0. The existence column is still selected but
    // ignored below.
    q.asigna(S("alm"), qint64(f.almacen ? f.IDalmacen : 0));
    if (!f.todos && f.ultimos) {
        q.asigna(S("fecha1"), f.inicio);
        q.asigna(S("fecha2"), f.fin);
    }
    QList<int> r;
    for (q.ejecuta(); !q.eof(); q.siguiente())
        if (!(f.almacen && !f.todos) || TextoEntero(q.campo(1).texto()) > 0)
            if (r.isEmpty() || r.last() != int(q.campo(0).entero()))
                r << int(q.campo(0).entero());
    q.cierra();
    return r;
}

} // namespace

// La consulta con EXISTS da los mismos artículos que la de uniones, en todas las combinaciones
TEST_F(Fuentes, FiltroConExistsIgualQueConUniones)
{
    // Stamps two articles with one past day, so the one-day case matches exactly them. The check
    // after the loop expects kLlave and kTuerca, in that order.
    Guion(e().erp.empresaBd(), S("UPDATE PRECIOS_ARTICULOS SET FECHA_HORA_ULT_MODIF = TIMESTAMP '2024-01-15 10:00:00'"
                                 " WHERE ARTICULO_ID IN (900001, 900002);\nCOMMIT;"));
    const int ferreteria = e().id("SELECT LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería'");
    const int marca = e().id("SELECT CLASIFICADOR_ID FROM CLASIFICADORES_CAT WHERE NOMBRE = 'Marca'");
    const int gral = e().id("SELECT ALMACEN_ID FROM ALMACENES WHERE NOMBRE_ABREV = 'GRAL'");
    // Builds a filter in which missing dates become today. The Tornillería, Marca and GRAL ids are
    // always filled, so the boolean flags alone decide which conditions apply.
    auto f = [&](bool ult, bool lin, bool alm, bool cla, bool todos, QDate ini = {}, QDate fin = {}) {
        FiltroArticulos r;
        r.ultimos = ult;
        r.linea = lin;
        r.almacen = alm;
        r.clasificadores = cla;
        r.todos = todos;
        r.inicio = ini.isValid() ? ini : QDate::currentDate();
        r.fin = fin.isValid() ? fin : QDate::currentDate();
        r.IDlinea = ferreteria;
        r.IDclasi = marca;
        r.IDalmacen = gral;
        return r;
    };
    const QDate e15(2024, 1, 15);
    struct
    {
        const char *nombre;
        FiltroArticulos filtro;
        int minimo; // para que el caso no sea vacío por accidente
    } casos[] = {
        {"periodo de un mes", f(true, false, false, false, false, QDate(2024, 1, 1), QDate(2024, 1, 31)), 100},
        {"periodo de un día pasado", f(true, false, false, false, false, e15, e15), 2},
        {"periodo vacío", f(true, false, false, false, false, QDate(2001, 1, 1), QDate(2001, 1, 2)), 0},
        {"línea", f(false, true, false, false, false), 3},
        {"clasificador", f(false, false, false, true, false), 5},
        {"existencia", f(false, false, true, false, false), 5},
        {"línea y existencia", f(false, true, true, false, false), 1},
        {"periodo y línea", f(true, true, false, false, false, QDate(2024, 1, 1), QDate(2024, 1, 31)), 3},
        {"periodo, clasificador y línea", f(true, true, false, true, false, QDate(2024, 1, 1), QDate(2024, 12, 31)), 0},
        {"ninguno: todos", f(false, false, false, false, false), 250},
        {"todos con existencia: todos", f(false, false, true, false, true), 250},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        // The two lists must be equal, order included. The minimum keeps a case from passing only
        // because both sides came back empty.
        const QList<int> referencia = IdsReferencia(*e().sesion, c.filtro);
        const QList<int> nuestros = c.filtro.ids(e().sesion->fbDatabase, e().sesion->fbViewTrans);
        EXPECT_EQ(nuestros, referencia);
        EXPECT_GE(nuestros.size(), c.minimo);
    }
    EXPECT_EQ(f(true, false, false, false, false, e15, e15).ids(e().sesion->fbDatabase, e().sesion->fbViewTrans),
              (QList<int>{kLlave, kTuerca}));
    // Puts the modification stamp back to now so later tests do not see the fixed 2024 date.
    Guion(e().erp.empresaBd(), S("UPDATE PRECIOS_ARTICULOS SET FECHA_HORA_ULT_MODIF = CURRENT_TIMESTAMP"
                                 " WHERE ARTICULO_ID IN (900001, 900002);\nCOMMIT;"));
}

// El diálogo recuerda sus elecciones en etiquetas.ini (fechas dd/MM/yyyy sin importar el idioma),
// revisa las listas marcadas y "&Todos" limpia los demás
TEST_F(Fuentes, DialogoDelFiltroRecuerdaYValida)
{
    Sesion &s = *e().sesion;
    const QString ini = RutaIni();
    // Deletes etiquetas.ini so the dialog sees only the values written just below.
    QFile::remove(ini);
    const QDate hoy = QDate::currentDate();
    const int tornilleria = e().id("SELECT LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería'");
    {
        // Lo recordado: inicio de hace más de un año -> hoy; fin antes del inicio -> el inicio
        ArchivoIni a(ini);
        // Worked case: a start 400 days ago is older than a year, so it becomes today. An end 500
        // days ago is before the start, so it takes the start, which is today. Both pickers
        // therefore show today.
        a.escribeTexto(S("Etiquetas"), S("Finicio"), hoy.addDays(-400).toString(S("dd/MM/yyyy")));
        a.escribeTexto(S("Etiquetas"), S("FFinal"), hoy.addDays(-500).toString(S("dd/MM/yyyy")));
        a.escribeEntero(S("Etiquetas"), S("linea"), tornilleria);
        a.escribeBooleano(S("Etiquetas"), S("RB_lineas"), true);
        a.escribeBooleano(S("Etiquetas"), S("RB_ultimos"), false);
    }
    Respondedor r;
    {
        // With the last argument true, chkCosto is hidden. The second dialog passes false and
        // expects it shown.
        TfAddArticulos d(s.fbDatabase, s.fbViewTrans, ini, true);
        EXPECT_EQ(d.windowTitle(), S("Agregar artículos"));
        EXPECT_EQ(d.dtpFecIni->date(), hoy);
        EXPECT_EQ(d.dtpFecFin->date(), hoy);
        EXPECT_TRUE(d.rLinea->isChecked());
        EXPECT_FALSE(d.rUltimos->isChecked());
        EXPECT_EQ(d.cLinea->currentText(), S("Tornillería"));
        EXPECT_EQ(d.cAlmacen->currentIndex(), 0); // sin recordar: el primero
        EXPECT_TRUE(d.chkCosto->isHidden());
        // Listas por nombre
        QStringList nombres;
        for (int i = 0; i < d.cLinea->count(); ++i)
            nombres << d.cLinea->itemText(i);
        QStringList ordenados = nombres;
        // The line names must already be in locale-aware order, not byte order.
        std::sort(ordenados.begin(), ordenados.end(),
                  [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
        EXPECT_EQ(nombres, ordenados);

        // Listas marcadas sin elección: un mensaje por cada una y no se carga
        d.rAlmacen->setChecked(true);
        d.rClasificadores->setChecked(true);
        d.cLinea->setCurrentIndex(-1);
        d.cClasific->setCurrentIndex(-1);
        EXPECT_FALSE(d.Validar());
        EXPECT_EQ(r.textos(), (QStringList{S("Debé seleccionar un línea."), S("Deé seleccionar un clasificador.")}));
        EXPECT_FALSE(d.cargarart);

        // "&Todos" limpia los otros cuatro
        d.rUltimos->setChecked(true);
        d.rTodos->setChecked(true);
        for (QCheckBox *c : {d.rUltimos, d.rLinea, d.rAlmacen, d.rClasificadores})
            EXPECT_FALSE(c->isChecked());
    }
    {
        // Aceptar con otro idioma: las fechas van dd/MM/yyyy
        const QLocale antes;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TfAddArticulos d(s.fbDatabase, s.fbViewTrans, ini, false);
        EXPECT_FALSE(d.chkCosto->isHidden());
        d.rLinea->setChecked(true);
        d.cLinea->setCurrentIndex(d.cLinea->findText(S("Tornillería")));
        d.dtpFecIni->setDate(QDate(hoy.year(), 2, 3));
        d.dtpFecFin->setDate(QDate(hoy.year(), 11, 30));
        // Clears earlier messages so cuantos() counts only what the accept shows.
        r.limpia();
        d.bAceptar->click();
        QLocale::setDefault(antes);
        EXPECT_TRUE(d.cargarart);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.IDlinea, tornilleria);
        EXPECT_EQ(r.cuantos(), 0);
    }
    // Read after the dialog is destroyed: the dates are stored dd/MM/yyyy even though English was
    // the default when accepting.
    ArchivoIni a(ini);
    EXPECT_EQ(a.leeTexto(S("Etiquetas"), S("Finicio")), QDate(hoy.year(), 2, 3).toString(S("dd/MM/yyyy")));
    EXPECT_EQ(a.leeTexto(S("Etiquetas"), S("FFinal")), QDate(hoy.year(), 11, 30).toString(S("dd/MM/yyyy")));
    EXPECT_EQ(a.leeEntero(S("Etiquetas"), S("linea"), 0), tornilleria);
    EXPECT_TRUE(a.leeBooleano(S("Etiquetas"), S("RB_lineas"), false));
    QFile::remove(ini);
}

// "Artículos" desde la ventana: filtro por línea, mensaje con la cuenta; sin registro no hace nada
TEST_F(Fuentes, BotonArticulosAgregaLosDelFiltro)
{
    // Starts with no remembered choices, so the scripted dialog begins from its defaults.
    QFile::remove(RutaIni());
    const int tornilleria = e().id("SELECT LINEA_ARTICULO_ID FROM LINEAS_ARTICULOS WHERE NOMBRE = 'Tornillería'");
    const int cuantos =
        e().id(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS WHERE LINEA_ARTICULO_ID = %1").arg(tornilleria).toUtf8());
    ASSERT_GT(cuantos, 2);
    Respondedor r;
    auto w = abre();
    // kTuerca is in Tornillería, so the filter adds it again with 1, giving 3. The row count still
    // equals cuantos because it adds no row.
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2)); // ya estaba: suma y cuenta
    GuionDialogos guion;
    // Queued answer for the next TfAddArticulos opened. It sets the line filter, accepts, and
    // returns the dialog's result as its exec result.
    guion.agrega<TfAddArticulos>([&](TfAddArticulos &d) {
        d.rUltimos->setChecked(false);
        d.rLinea->setChecked(true);
        d.cLinea->setCurrentIndex(d.cLinea->findText(S("Tornillería")));
        d.bAceptar->click();
        return d.result();
    });
    w->bArticulos->click();
    EXPECT_EQ(guion.ejecutados(), 1);
    EXPECT_EQ(r.textos(), QStringList{S("Se agregaron %1 artículos").arg(cuantos)});
    EXPECT_EQ(w->mArt().cantidad(), cuantos);
    ASSERT_TRUE(w->mArt().busca(S("ID"), kTuerca));
    EXPECT_EQ(w->mArt().entero(S("cantidad")), 3);

    // Filtro sin resultados
    r.limpia();
    // A period in 2001 matches nothing, so only the "not found" message appears.
    guion.agrega<TfAddArticulos>([&](TfAddArticulos &d) {
        d.rLinea->setChecked(false);
        d.rUltimos->setChecked(true);
        d.dtpFecIni->setDate(QDate(2001, 1, 1));
        d.dtpFecFin->setDate(QDate(2001, 1, 1));
        d.bAceptar->click();
        return d.result();
    });
    w->bArticulos->click();
    EXPECT_EQ(r.textos(), QStringList{S("No se encontraron artículos con el criterio seleccionado")});

    // Modo sin registro: aviso y nada más
    r.limpia();
    // With Artnagreg set to "S", both buttons only warn and open no dialog. pendientes() being 0
    // shows that the queued answers were all used.
    w->lote().Artnagreg = S("S");
    w->bArticulos->click();
    w->bBuscar->click();
    EXPECT_EQ(r.textos(), (QStringList{S("Tiene activa la configuración para articulos no registrados."),
                                       S("Tiene activa la configuración para articulos no registrados.")}));
    EXPECT_EQ(guion.pendientes(), 0);
    QFile::remove(RutaIni());
}

// "Buscar": lista de artículos con la clave del rol de etiquetas; lo marcado se agrega
TEST_F(Fuentes, BotonBuscarAgregaLoMarcado)
{
    Respondedor r;
    auto w = abre();
    GuionDialogos guion;
    QString titulo;
    int filas = 0;
    // Records the title and the unfiltered row count, types "de prueba" to narrow the list to two
    // rows, marks all of them and accepts.
    guion.agrega<TFListaCh>([&](TFListaCh &d) {
        d.show();
        titulo = d.windowTitle();
        filas = d.tabla().cantidad();
        QTest::keyClicks(d.vBusca, S("de prueba"));
        EXPECT_EQ(d.tabla().cantidad(), 2); // la llave y la tuerca
        d.aSeleccionarTodo->trigger();
        return int(QDialog::Accepted);
    });
    w->bBuscar->click();
    EXPECT_EQ(titulo, S("Lista de artículos"));
    // Every article appears once, joined to its key in the "Clave principal" role (or none), so
    // the list size equals this count.
    EXPECT_EQ(filas, e().id("SELECT COUNT(*) FROM ARTICULOS a LEFT JOIN CLAVES_ARTICULOS c ON c.ARTICULO_ID ="
                            " a.ARTICULO_ID AND c.ROL_CLAVE_ART_ID = (SELECT ROL_CLAVE_ART_ID FROM"
                            " ROLES_CLAVES_ARTICULOS WHERE NOMBRE = 'Clave principal')"));
    MemTable &t = w->mArt();
    ASSERT_EQ(t.cantidad(), 2);
    ASSERT_TRUE(t.busca(S("ID"), kLlave));
    // The key shown in the lot comes from the "Clave principal" role, and each marked article is
    // added with quantity 1.
    EXPECT_EQ(t.texto(S("clave")), S("PRUEBA-Ñ1"));
    EXPECT_EQ(t.entero(S("cantidad")), 1);
    EXPECT_TRUE(t.busca(S("ID"), kTuerca));
    EXPECT_EQ(r.cuantos(), 0);
    // La lista quedó sin filtro y sus marcas no pasan a la siguiente búsqueda
    EXPECT_EQ(w->mArts().cantidad(), filas);
    // On the second open, no row may still carry an Activo mark. Rejecting leaves the lot with the
    // same two rows.
    guion.agrega<TFListaCh>([&](TFListaCh &d) {
        int marcadas = 0;
        for (int i = 0; i < d.tabla().cantidad(); ++i)
            marcadas += d.tabla().valorEn(i, S("Activo")).toBool();
        EXPECT_EQ(marcadas, 0);
        return int(QDialog::Rejected);
    });
    w->bBuscar->click();
    EXPECT_EQ(t.cantidad(), 2);
}
