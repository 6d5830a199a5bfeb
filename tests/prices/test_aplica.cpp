// Aplicar, cancelar y eliminar documentos de cambio de precios contra un servidor real
#include "AplicaPrueba.h"

#include "common/Util.h"
#include "db/EsquemaSql.h"
#include "prices/AplicaCambio.h"

#include <QDateTime>

#include <atomic>

using namespace AplicaPrueba;

namespace {

// Fixture for applying, cancelling and deleting documents straight against the server. One
// ErpCambios serves the whole suite. toma hands each test article ids no other test has touched.
// estacion opens extra connections that act as separate workstations, for lock, concurrency and
// disconnection cases.
class Aplica : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_e = new ErpCambios(400); }
    static void TearDownTestSuite()
    {
        delete s_e;
        s_e = nullptr;
    }
    // Stops the test early with the environment's error text if no session was opened.
    void SetUp() override { ASSERT_TRUE(s_e->sesion) << s_e->error.toStdString(); }
    ErpCambios &e() { return *s_e; }
    // Artículos propios de cada prueba, para que ninguna vea los precios de otra
    std::vector<qint64> toma(int n)
    {
        // Copies the ids at positions [s_usados, s_usados + n) and moves the counter on. The
        // counter is static, so later tests continue where earlier ones stopped.
        std::vector<qint64> r(e().articulos.begin() + s_usados, e().articulos.begin() + s_usados + n);
        s_usados += n;
        return r;
    }
    // Conexión de una "estación" al ERP
    std::unique_ptr<Conexion> estacion() { return BasePrueba::conecta(e().erp.empresaBd()); }

    static inline ErpCambios *s_e = nullptr;
    static inline int s_usados = 0;
};

TEST_F(Aplica, DosListasTresArticulosSeLeenDelErp)
{
    const auto arts = toma(3);
    const qint64 l1 = e().listas[0], l2 = e().listas[1];
    // El tercero no tiene precio en la lista 2; el primero tiene además una fila en dólares
    e().ejecuta(S("DELETE FROM precios_articulos WHERE articulo_id = :a AND precio_empresa_id = :l"),
                {{S("a"), arts[2]}, {S("l"), l2}});
    // A dollar price on the same article and list must stay 7.77, because only the local currency
    // is written.
    e().ejecuta(S("INSERT INTO precios_articulos (articulo_id, precio_empresa_id, precio, moneda_id, margen,"
                  " fecha_hora_ult_modif) VALUES (:a, :l, 7.77, :m, 0, TIMESTAMP '2020-01-01 00:00:00')"),
                {{S("a"), arts[0]}, {S("l"), l1}, {S("m"), e().dolar}});
    // Old timestamps let the check below tell which rows were rewritten.
    e().ejecuta(S("UPDATE precios_articulos SET fecha_hora_ult_modif = TIMESTAMP '2020-01-01 00:00:00'"
                  " WHERE articulo_id IN (:a, :b, :c)"),
                {{S("a"), arts[0]}, {S("b"), arts[1]}, {S("c"), arts[2]}});
    std::vector<Renglon> rs;
    int k = 0;
    for (qint64 a : arts)
        for (qint64 l : {l1, l2})
            rs.push_back({a, l, Moneda::deTexto(QStringLiteral("%1.5").arg(100 + ++k))});
    const QString folio = e().creaDocumento(rs);

    auto bd = estacion();
    // Collects the statements run while it lives. At most 8 for 6 prices shows they are written as
    // a set, not one by one.
    RegistroSentencias reg;
    // The folio is passed normalized here and raw later, so both forms are accepted.
    const ResultadoAplica r = AplicaPrecios(*bd, FolioNormal(folio));
    ASSERT_EQ(r.estado, ResultadoCambio::Hecho);
    EXPECT_EQ(r.renglones, 6);
    EXPECT_EQ(r.escritos, 6);
    EXPECT_EQ(r.insertados, 1);
    // Por conjuntos: un bloque en el servidor, no una sentencia por precio
    EXPECT_LE(reg.ejecutadas().size(), 8) << reg.ejecutadas().join(QLatin1Char('\n')).toStdString();

    for (const Renglon &x : rs)
        EXPECT_EQ(e().precio(x.art, x.lista), x.precio) << x.art << "/" << x.lista;
    EXPECT_EQ(e().precio(arts[0], l1, e().dolar), M("7.77")); // otra moneda: intacta
    EXPECT_EQ(e().estatus(folio), S("A"));
    // La fila nueva: moneda local, margen 0; todas con la hora de modificación nueva
    const auto nueva = e().filas(S("SELECT margen, moneda_id FROM precios_articulos"
                                   " WHERE articulo_id = :a AND precio_empresa_id = :l"),
                                 {{S("a"), arts[2]}, {S("l"), l2}});
    ASSERT_EQ(nueva.size(), 1u);
    // The inserted row gets margin 0 and the local currency.
    EXPECT_EQ(nueva[0][0].toDouble(), 0.0);
    EXPECT_EQ(nueva[0][1].toLongLong(), e().monedaLocal);
    // No local-currency row of these articles in either list may keep the old 2020 timestamp. All
    // six got a new modification time, including the inserted one.
    const auto viejas = e().filas(S("SELECT COUNT(*) FROM precios_articulos WHERE articulo_id IN (:a, :b, :c)"
                                    " AND moneda_id = :m AND precio_empresa_id IN (:l1, :l2)"
                                    " AND fecha_hora_ult_modif < TIMESTAMP '2021-01-01 00:00:00'"),
                                  {{S("a"), arts[0]}, {S("b"), arts[1]}, {S("c"), arts[2]}, {S("m"), e().monedaLocal},
                                   {S("l1"), l1}, {S("l2"), l2}});
    EXPECT_EQ(viejas[0][0].toLongLong(), 0);

    // Otra vez: se informa y nada cambia; tampoco se cancela ni se elimina
    e().ejecuta(S("UPDATE precios_articulos SET precio = 1 WHERE articulo_id = :a AND precio_empresa_id = :l"
                  " AND moneda_id = :m"),
                {{S("a"), arts[1]}, {S("l"), l1}, {S("m"), e().monedaLocal}});
    EXPECT_EQ(AplicaPrecios(*bd, folio).estado, ResultadoCambio::YaAplicado);
    EXPECT_EQ(e().precio(arts[1], l1), M("1"));
    QString est;
    // Cancel reports the status it found through est.
    EXPECT_EQ(CancelaDocumento(*bd, folio, &est), ResultadoCambio::YaAplicado);
    EXPECT_EQ(est, S("A"));
    EXPECT_EQ(EliminaDocumento(*bd, folio), ResultadoCambio::YaAplicado);
    EXPECT_EQ(e().estatus(folio), S("A"));
}

TEST_F(Aplica, MarkupConSignoDeLaLista)
{
    const auto arts = toma(1);
    // creaDocumento below marks the first list "S" and the second "N". Both rows carry markup 30.
    const qint64 sube = e().listas[0], baja = e().listas[1];
    struct Caso
    {
        const char *nombre;
        OpcionesAplica op;
        const char *markupSube, *markupBaja;
    };
    // Each option set copies the previous one: margin mode only updates markup, then modoMarkup is
    // added, then aumentaMarkup.
    OpcionesAplica margen;
    margen.actualizaMarkup = true;
    OpcionesAplica markupResta = margen;
    markupResta.modoMarkup = true;
    OpcionesAplica markupSuma = markupResta;
    markupSuma.aumentaMarkup = true;
    // In margin mode the sign follows the list ("S" gives 30, "N" gives -30). In markup mode both
    // lists take -30 unless aumentaMarkup is set, which makes both 30.
    const Caso casos[] = {
        {"margen: la lista que resta escribe el markup negativo", margen, "30", "-30"},
        {"modo markup sin aumentar: todas restan", markupResta, "-30", "-30"},
        {"modo markup aumentando: todas suman", markupSuma, "30", "30"},
    };
    // Every case applies a new document to the same article, overwriting the markup the previous
    // case wrote.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString folio = e().creaDocumento({{arts[0], sube, M("130"), M("30")}, {arts[0], baja, M("70"), M("30")}},
                                                {{sube, S("S")}, {baja, S("N")}});
        auto bd = estacion();
        ASSERT_EQ(AplicaPrecios(*bd, folio, c.op).estado, ResultadoCambio::Hecho);
        const auto f = e().filas(S("SELECT precio_empresa_id, markup FROM precios_articulos WHERE articulo_id = :a"
                                   " AND moneda_id = :m AND precio_empresa_id IN (:s, :b) ORDER BY 1"),
                                 {{S("a"), arts[0]}, {S("m"), e().monedaLocal}, {S("s"), sube}, {S("b"), baja}});
        ASSERT_EQ(f.size(), 2u);
        // Rows are keyed by list id because ORDER BY 1 sorts by id, not by which list is which.
        std::map<qint64, double> mk{{f[0][0].toLongLong(), f[0][1].toDouble()}, {f[1][0].toLongLong(), f[1][1].toDouble()}};
        EXPECT_DOUBLE_EQ(mk[sube], QString::fromUtf8(c.markupSube).toDouble());
        EXPECT_DOUBLE_EQ(mk[baja], QString::fromUtf8(c.markupBaja).toDouble());
    }
    // Sin "Actualizar markup" el markup no se toca
    e().ejecuta(S("UPDATE precios_articulos SET markup = 5 WHERE articulo_id = :a"), {{S("a"), arts[0]}});
    const QString folio = e().creaDocumento({{arts[0], sube, M("131"), M("31")}});
    auto bd = estacion();
    ASSERT_EQ(AplicaPrecios(*bd, folio).estado, ResultadoCambio::Hecho);
    EXPECT_EQ(e().filas(S("SELECT markup FROM precios_articulos WHERE articulo_id = :a AND precio_empresa_id = :l"
                          " AND moneda_id = :m"),
                        {{S("a"), arts[0]}, {S("l"), sube}, {S("m"), e().monedaLocal}})[0][0].toDouble(),
              5.0);
}

TEST_F(Aplica, PreciosNulosCeroONegativosSeListanAntesDeEscribir)
{
    const auto arts = toma(4);
    const qint64 l = e().listas[0];
    // Only 50 is valid. 0, a null price and -3 are the three invalid ones.
    std::vector<Renglon> rs{{arts[0], l, M("50")},
                            {arts[1], l, M("0")},
                            {arts[2], l, std::nullopt},
                            {arts[3], l, M("-3")}};
    const auto antes = e().precios(rs);
    const QString folio = e().creaDocumento(rs);
    auto bd = estacion();
    ResultadoAplica r = AplicaPrecios(*bd, folio);
    // The invalid rows are returned in document order, with article and list names and their price
    // (empty for null). Nothing is written and the document stays pending.
    ASSERT_EQ(r.estado, ResultadoCambio::PreciosInvalidos);
    ASSERT_EQ(r.invalidos.size(), 3u);
    EXPECT_EQ(r.invalidos[0].articuloId, arts[1]);
    EXPECT_FALSE(r.invalidos[0].articulo.isEmpty());
    EXPECT_FALSE(r.invalidos[0].lista.isEmpty());
    EXPECT_EQ(r.invalidos[0].precio, M("0"));
    EXPECT_FALSE(r.invalidos[1].precio.has_value());
    EXPECT_EQ(r.invalidos[2].precio, M("-3"));
    EXPECT_EQ(e().precios(rs), antes);
    EXPECT_EQ(e().estatus(folio), S("P"));

    // El usuario acepta: sólo se escribe el válido
    OpcionesAplica op;
    op.omiteInvalidos = true;
    r = AplicaPrecios(*bd, folio, op);
    ASSERT_EQ(r.estado, ResultadoCambio::Hecho);
    EXPECT_EQ(r.escritos, 1);
    auto despues = e().precios(rs);
    EXPECT_EQ(despues[Llave(arts[0], l)], M("50"));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(despues[Llave(arts[i], l)], antes.at(Llave(arts[i], l)));

    // Ninguno válido: no hay nada que aplicar y sigue pendiente
    const QString nada = e().creaDocumento({{arts[1], l, M("0")}});
    EXPECT_EQ(AplicaPrecios(*bd, nada, op).estado, ResultadoCambio::SinPreciosValidos);
    EXPECT_EQ(e().estatus(nada), S("P"));
}

TEST_F(Aplica, PrecioBloqueadoPorOtraConexion)
{
    // 30 articles × 2 lists = 60 rows.
    const auto arts = toma(30);
    std::vector<Renglon> rs;
    for (qint64 a : arts)
        for (qint64 l : {e().listas[0], e().listas[1]})
            rs.push_back({a, l, M("321.5")});
    const auto antes = e().precios(rs);
    const QString folio = e().creaDocumento(rs);

    // Otra estación (o el ERP) edita el precio del artículo 20 en la lista 2 sin confirmar
    auto otra = estacion();
    // An uncommitted update of the price to itself locks the row of arts[20] in the second list.
    Transaccion to(*otra);
    Consulta qo(*otra, to);
    qo.setSql(S("UPDATE precios_articulos SET precio = precio WHERE articulo_id = :a AND precio_empresa_id = :l"));
    qo.asigna(S("a"), arts[20]);
    qo.asigna(S("l"), e().listas[1]);
    qo.ejecuta();
    ASSERT_EQ(qo.filasAfectadas(), 1);

    auto bd = estacion();
    OpcionesAplica op;
    // In the order rs was built, the locked pair is entry 41 (20 × 2 + 1). That entry falls in the
    // sixth block of 8 (entries 40–47), after five blocks.
    op.bloque = 8; // el bloqueo cae en un tramo posterior a otros ya escritos
    ResultadoAplica r = AplicaPrecios(*bd, folio, op);
    // The result names the locked article and list. All 60 prices equal their earlier values and
    // the document stays pending, so the earlier blocks did not stay written.
    ASSERT_EQ(r.estado, ResultadoCambio::Bloqueado);
    EXPECT_EQ(r.articuloId, arts[20]);
    EXPECT_EQ(r.listaId, e().listas[1]);
    EXPECT_EQ(r.articulo, e().filas(S("SELECT nombre FROM articulos WHERE articulo_id = :a"), {{S("a"), arts[20]}})[0][0]
                              .toString());
    EXPECT_FALSE(r.lista.isEmpty());
    EXPECT_EQ(e().precios(rs), antes);
    EXPECT_EQ(e().estatus(folio), S("P"));

    // Liberado el bloqueo, se aplica
    to.deshace();
    r = AplicaPrecios(*bd, folio, op);
    ASSERT_EQ(r.estado, ResultadoCambio::Hecho);
    for (const auto &[k, v] : e().precios(rs))
        EXPECT_EQ(v, M("321.5"));
    EXPECT_EQ(e().estatus(folio), S("A"));
}

TEST_F(Aplica, DosEstacionesAplicanElMismoDocumentoSoloUnaLoHace)
{
    const auto arts = toma(5);
    std::vector<Renglon> rs;
    for (qint64 a : arts)
        rs.push_back({a, e().listas[0], M("77.7")});
    const QString folio = e().creaDocumento(rs);
    auto a = estacion();
    auto b = estacion();

    // B intenta mientras A tiene el documento tomado y sin confirmar
    ResultadoAplica rb;
    OpcionesAplica op;
    // alPaso is called at numbered steps of A's apply. At step -1 A holds the document without
    // having committed, and B's attempt there must report EnUso.
    op.alPaso = [&](int paso) {
        if (paso == -1)
            rb = AplicaPrecios(*b, folio);
    };
    const ResultadoAplica ra = AplicaPrecios(*a, folio, op);
    EXPECT_EQ(ra.estado, ResultadoCambio::Hecho);
    EXPECT_EQ(rb.estado, ResultadoCambio::EnUso);
    // Después de confirmar A, B lo encuentra aplicado
    EXPECT_EQ(AplicaPrecios(*b, folio).estado, ResultadoCambio::YaAplicado);
    EXPECT_EQ(e().estatus(folio), S("A"));
    // Ni cancelarlo ni eliminarlo mientras otra estación lo tiene tomado
    const QString otro = e().creaDocumento(rs);
    // While A is at step 0 of another document, B can neither cancel nor delete it.
    op.alPaso = [&](int paso) {
        if (paso == 0) {
            EXPECT_EQ(CancelaDocumento(*b, otro), ResultadoCambio::EnUso);
            EXPECT_EQ(EliminaDocumento(*b, otro), ResultadoCambio::EnUso);
        }
    };
    EXPECT_EQ(AplicaPrecios(*a, otro, op).estado, ResultadoCambio::Hecho);
}

// La conexión de la estación que aplica se corta en distintos momentos: los precios
// quedan todos nuevos o todos viejos, y el estatus concuerda.
TEST_F(Aplica, CorteDeConexionEnCualquierPuntoNoDejaPreciosAMedias)
{
    // 120 articles × 3 lists = 360 rows. With blocks of 50 that is 8 blocks, the last holding 10.
    const auto arts = toma(120);
    auto admin = BasePrueba::conecta(e().erp.empresaBd());
    // Step 99 is never reached, so that round shows the no-cut case.
    const int puntos[] = {0, 1, 3, 6, -1, 99}; // 99: después de confirmar (no llega a cortarse)
    int vuelta = 0;
    for (int punto : puntos) {
        SCOPED_TRACE(punto);
        ++vuelta;
        std::vector<Renglon> rs;
        for (qint64 a : arts)
            for (qint64 l : {e().listas[0], e().listas[1], e().listas[2]})
                rs.push_back({a, l, Moneda::deTexto(QStringLiteral("%1.3").arg(500 + vuelta))});
        ASSERT_EQ(rs.size(), 360u);
        const auto antes = e().precios(rs);
        const QString folio = e().creaDocumento(rs);
        auto bd = estacion();
        // Deleting the row for this attachment id from Firebird's MON$ATTACHMENTS disconnects that
        // connection from the server side.
        const qint64 id = bd->idConexion();
        OpcionesAplica op;
        op.bloque = 50;
        bool cortada = false;
        op.alPaso = [&](int paso) {
            if (paso != punto)
                return;
            Transaccion t(*admin);
            Consulta q(*admin, t);
            q.setSql(S("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :id"));
            q.asigna(S("id"), id);
            q.ejecuta();
            // The deletion takes effect only once the admin transaction commits.
            t.confirma();
            cortada = true;
        };
        bool fallo = false;
        try {
            AplicaPrecios(*bd, folio, op);
        } catch (const ErrorFb &err) {
            fallo = true;
            EXPECT_TRUE(err.conexionPerdida()) << err.what();
        }
        // A cut must surface as a lost-connection error, and no error may appear without a cut.
        EXPECT_EQ(fallo, cortada);
        const auto despues = e().precios(rs);
        int nuevos = 0;
        for (const Renglon &r : rs)
            nuevos += despues.at({r.art, r.lista}) == r.precio;
        // La auditoría va en la misma transacción: completa o nada
        const qint64 auditados =
            e().filas(S("SELECT COUNT(*) FROM tlv_auditoria_precios WHERE folio = :f"), {{S("f"), folio}})[0][0]
                .toLongLong();
        // After a cut: all 360 prices old, status "P", no audit rows. Otherwise: all 360 new,
        // status "A", 360 audit rows.
        if (cortada) {
            EXPECT_EQ(despues, antes);
            EXPECT_EQ(e().estatus(folio), S("P"));
            EXPECT_EQ(auditados, 0);
        } else {
            EXPECT_EQ(nuevos, int(rs.size()));
            EXPECT_EQ(e().estatus(folio), S("A"));
            EXPECT_EQ(auditados, qint64(rs.size()));
        }
    }
}

TEST_F(Aplica, CancelarYEliminarSoloDesdeEstatusPermitidos)
{
    const auto arts = toma(2);
    std::vector<Renglon> rs{{arts[0], e().listas[0], M("9")}, {arts[1], e().listas[0], M("8")}};
    auto bd = estacion();
    const QString folio = e().creaDocumento(rs, {{e().listas[0], S("S")}});
    // A pending document cancels to "C". After that, cancel and apply both report Cancelado.
    ASSERT_EQ(CancelaDocumento(*bd, folio), ResultadoCambio::Hecho);
    EXPECT_EQ(e().estatus(folio), S("C"));
    QString est;
    EXPECT_EQ(CancelaDocumento(*bd, folio, &est), ResultadoCambio::Cancelado);
    EXPECT_EQ(AplicaPrecios(*bd, folio).estado, ResultadoCambio::Cancelado);
    // Deleting a cancelled document also removes its tlv_camp_config rows. A second delete, or an
    // apply, reports NoExiste.
    ASSERT_EQ(EliminaDocumento(*bd, folio), ResultadoCambio::Hecho);
    EXPECT_TRUE(e().estatus(folio).isEmpty());
    EXPECT_TRUE(e().filas(S("SELECT 1 FROM tlv_camp_config WHERE folio = :f"), {{S("f"), folio}}).empty());
    EXPECT_EQ(EliminaDocumento(*bd, folio), ResultadoCambio::NoExiste);
    EXPECT_EQ(AplicaPrecios(*bd, folio).estado, ResultadoCambio::NoExiste);

    // Pendiente: se elimina directo, con su configuración
    const QString pendiente = e().creaDocumento(rs, {{e().listas[0], S("S")}});
    // A pending document can be deleted without cancelling first, and the normalized folio is
    // accepted.
    ASSERT_EQ(EliminaDocumento(*bd, FolioNormal(pendiente)), ResultadoCambio::Hecho);
    EXPECT_TRUE(e().estatus(pendiente).isEmpty());
    EXPECT_TRUE(e().filas(S("SELECT 1 FROM tlv_camp_config WHERE folio = :f"), {{S("f"), pendiente}}).empty());
}

} // namespace

namespace {
// La tabla de auditoría la crea el instalador sin tocar la versión que revisan las otras estaciones,
// y volver a instalar no la cambia
TEST_F(Aplica, AuditoriaConSuPropiaVersionDeEsquema)
{
    // Returns an empty string when the registry has no row with that name.
    auto version = [&](const char *nombre) {
        const auto f = e().filas(S("SELECT valor FROM tlv_registro WHERE nombre = :n"), {{S("n"), S(nombre)}});
        return f.empty() ? QString() : f[0][0].toString();
    };
    // The main version must stay "000024". Only the extras entry carries the audit table's
    // version.
    EXPECT_EQ(version("Etiquetas_DB"), S("000024"));
    EXPECT_EQ(version("Etiquetas_DB_Extras"), EsquemaSql::VersionExtras);
    // A marker row with id -5: reinstalling must report no error and keep both the main version
    // and this row.
    e().ejecuta(S("INSERT INTO tlv_auditoria_precios (auditoria_id, folio, articulo_id, precio_empresa_id, precio_nuevo)"
                  " VALUES (-5, 'ZZ0000001', 1, 1, 1)"));
    EXPECT_TRUE(SesionPrueba::instalaEsquema(e().erp.empresaBd()).isEmpty());
    EXPECT_EQ(version("Etiquetas_DB"), S("000024"));
    EXPECT_EQ(e().filas(S("SELECT COUNT(*) FROM tlv_auditoria_precios WHERE auditoria_id = -5"))[0][0].toLongLong(), 1);
    // Removes the marker so it does not stay in the shared database.
    e().ejecuta(S("DELETE FROM tlv_auditoria_precios WHERE auditoria_id = -5"));
}
} // namespace
