// Botones Aplicar, Cancelar, Eliminar e Imprimir del editor de cambios de precios
#include "AplicaPrueba.h"
#include "Respondedor.h"
#include "SalidaCupsPdf.h"

#include "common/Dialogos.h"
#include "common/FormatoNumero.h"
#include "common/Util.h"
#include "db/MemTable.h"
#include "labels/ImprimirForma.h"
#include "prices/AccionesCambio.h"
#include "prices/DocumentoPrecios.h"
#include "prices/HistorialPrecios.h"
#include "report/FuenteDatos.h"
#include "report/Informe.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSysInfo>
#include <QTableWidget>
#include <QTest>

using namespace AplicaPrueba;

namespace {

// Fixture for the editor's Apply, Revert, Cancel, Delete and Print actions. All tests in the suite
// share one ErpCambios created in SetUpTestSuite. Each test works on its own slice of that
// environment's articles, handed out by the static counter s_usados. That counter is never reset
// between tests, so no two tests change prices of the same article.
class Acciones : public ::testing::Test
{
protected:
    // Built once for the whole suite. SetUp only checks that its sesion exists.
    static void SetUpTestSuite() { s_e = new ErpCambios(60); }
    static void TearDownTestSuite()
    {
        delete s_e;
        s_e = nullptr;
    }
    void SetUp() override
    {
        // Aborts the test with the environment's own error text instead of dereferencing a null
        // session in s() below.
        ASSERT_TRUE(s_e->sesion) << s_e->error.toStdString();
        // Emptying tlv_cmp_precios first leaves exactly two configured lists in every test:
        // position 0 bound to listas[0] and position 1 to listas[1]. Assertions such as d->C() ==
        // 2 and the loops over n < 2 depend on this.
        e().ejecuta(S("DELETE FROM tlv_cmp_precios"));
        e().ejecuta(S("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                      " VALUES (:l, 'Lista', 25, 0, 'S')"),
                    {{S("l"), e().listas[0]}});
        e().ejecuta(S("INSERT INTO tlv_cmp_precios (precio_empresa_id, nombre, ut_sugerida, posicion, inc)"
                      " VALUES (:l, 'Mayoreo', 30, 1, 'S')"),
                    {{S("l"), e().listas[1]}});
        // The registry belongs to the shared session, so each test rewrites these flags to "N".
        // That way no test inherits markup or zero-cost options left by another.
        for (const char *k : {"UsarMarckup", "AumentarMarckup", "ActualizarMarckup", "DescArtsCostoCero"})
            s().registro().escribe(S("Etiquetas"), S(k), S("N"));
        s().registro().escribe(S("Etiquetas"), S("FolioCambioPrecios"), S("PR1"));
    }
    ErpCambios &e() { return *s_e; }
    Sesion &s() { return *s_e->sesion; }

    // Documento nuevo con n artículos propios de la prueba
    std::unique_ptr<DocumentoPrecios> documento(int n)
    {
        // Builds a fresh unsaved document and adds n articles. Each one is taken from
        // e().articulos at the running counter, and each addition is expected to report Agregado.
        auto d = std::make_unique<DocumentoPrecios>(s());
        d->nuevo();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(d->AgregaArticulo(QString(), int(e().articulos[std::size_t(s_usados++)])),
                      DocumentoPrecios::Alta::Agregado);
        return d;
    }
    // Reads the article id of a document row from the Articulo_id column of mCamb.
    static qint64 art(DocumentoPrecios &d, int fila) { return d.mCamb().valorEn(fila, S("Articulo_id")).toLongLong(); }
    // Reads the new price of a row for list position n. campoPrecio(n) names the column, so n = 0
    // is the first configured list and n = 1 the second.
    static Moneda pre(DocumentoPrecios &d, int fila, int n)
    {
        return d.mCamb().valorEn(fila, DocumentoPrecios::campoPrecio(n)).value<Moneda>();
    }

    static inline ErpCambios *s_e = nullptr;
    static inline int s_usados = 0;
};

TEST_F(Acciones, AplicarGuardaYEscribeLosPreciosDelDocumento)
{
    // Records every message the actions show. Questions are answered with the value last passed to
    // responde, so each step below sets the answer before calling the action.
    Respondedor r;
    auto d = documento(3);
    // Two columns, one per list inserted in SetUp.
    ASSERT_EQ(d->C(), 2);

    // "No": nada se guarda ni se escribe
    r.responde(IDNO);
    // Answering No makes AplicarCambio return false. The document stays new, so it was not even
    // saved.
    EXPECT_FALSE(AplicarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("¿Desea aplicar los precios a microsip?"));
    EXPECT_EQ(r.ultimo().titulo, S("Aplicar"));
    EXPECT_TRUE(d->esNuevo());

    r.limpia();
    r.responde(IDYES);
    // On Yes the action returns true and the editor's estatus becomes "E". Every one of the 3 × 2
    // ERP prices must equal the document's, and the server copy is marked "A".
    ASSERT_TRUE(AplicarCambio(s(), *d, nullptr)) << r.textos().join('|').toStdString();
    EXPECT_EQ(r.ultimo().texto, S("Se aplicaron los precios a microsip con éxito."));
    EXPECT_EQ(r.ultimo().titulo, TituloAviso());
    EXPECT_EQ(d->estatus(), S("E"));
    for (int f = 0; f < 3; ++f)
        for (int n = 0; n < 2; ++n)
            EXPECT_EQ(e().precio(art(*d, f), e().listas[std::size_t(n)]), pre(*d, f, n));
    EXPECT_EQ(e().estatus(d->folio()), S("A"));

    // Documento aplicado: se informa y no se vuelve a escribir
    d->ponEstatus(S("A"));
    r.limpia();
    EXPECT_FALSE(AplicarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.textos(), QStringList{S("Los precios ya estan aplicados.")});
}

TEST_F(Acciones, AplicarConUnPrecioBloqueadoNombraArticuloYLista)
{
    Respondedor r;
    auto d = documento(2);
    const qint64 bloqueado = art(*d, 1);
    // A second connection updates the price to itself inside an open transaction. This holds a row
    // lock on (article 1, list 0) without changing its value, until deshace.
    auto otra = BasePrueba::conecta(e().erp.empresaBd());
    Transaccion to(*otra);
    Consulta qo(*otra, to);
    qo.setSql(S("UPDATE precios_articulos SET precio = precio WHERE articulo_id = :a AND precio_empresa_id = :l"));
    qo.asigna(S("a"), bloqueado);
    qo.asigna(S("l"), e().listas[0]);
    qo.ejecuta();
    // Price of the other article, which a failed apply must leave untouched. This shows nothing
    // was written in part.
    const auto antes = e().precio(art(*d, 0), e().listas[0]);

    r.responde(IDYES);
    EXPECT_FALSE(AplicarCambio(s(), *d, nullptr));
    const QString nombre = d->mCamb().valorEn(1, S("Nombre")).toString();
    // The error text starts with the fixed prefix, then names the locked article (its Nombre in
    // the document) and the list's name read from precios_empresa.
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Error al aplicar los precios en microsip: \r\r"))) << r.ultimo().texto.toStdString();
    EXPECT_TRUE(r.ultimo().texto.contains(nombre)) << r.ultimo().texto.toStdString();
    EXPECT_TRUE(r.ultimo().texto.contains(e().filas(S("SELECT nombre FROM precios_empresa WHERE precio_empresa_id = :l"),
                                                    {{S("l"), e().listas[0]}})[0][0].toString()));
    EXPECT_EQ(r.ultimo().flags, MsjError);
    EXPECT_EQ(e().precio(art(*d, 0), e().listas[0]), antes);
    // Even when writing fails, the document was saved and stays pending, and the editor does not
    // show it as applied.
    EXPECT_EQ(e().estatus(d->folio()), S("P")); // guardado, pendiente
    EXPECT_NE(d->estatus(), S("E"));

    // Liberado: se aplica desde el mismo editor
    to.deshace();
    r.responde(IDYES);
    EXPECT_TRUE(AplicarCambio(s(), *d, nullptr)) << r.textos().join('|').toStdString();
    EXPECT_EQ(e().estatus(d->folio()), S("A"));
}

// Cada precio aplicado queda con el precio exacto que reemplazó; "Revertir" crea un documento
// pendiente con esos precios y, aplicado, los regresa; el historial del artículo los muestra
TEST_F(Acciones, AuditoriaRevertirEHistorial)
{
    Respondedor r;
    auto d = documento(2);
    const qint64 a0 = art(*d, 0), a1 = art(*d, 1);
    const qint64 l0 = e().listas[0], l1 = e().listas[1];
    // El segundo artículo no tiene precio en la segunda lista: no hay uno que regresar
    e().ejecuta(S("DELETE FROM precios_articulos WHERE articulo_id = :a AND precio_empresa_id = :l"),
                {{S("a"), a1}, {S("l"), l1}});
    // A known old price, so the audit's previous value and the history text can be checked against
    // 123.45.
    e().ejecuta(S("UPDATE precios_articulos SET precio = 123.45 WHERE articulo_id = :a AND precio_empresa_id = :l"),
                {{S("a"), a0}, {S("l"), l0}});
    const auto viejo0 = e().precio(a0, l0), viejo1 = e().precio(a0, l1);
    ASSERT_EQ(viejo0, M("123.45"));
    r.responde(IDYES);
    ASSERT_TRUE(AplicarCambio(s(), *d, nullptr)) << r.textos().join('|').toStdString();
    const QString folio = d->folio();

    // Four entries: 2 articles × 2 lists, including the pair that had no price before. The first
    // entry is expected to belong to the smaller article id.
    const auto cambios = CambiosDeDocumento(s().fbDatabase, folio);
    ASSERT_EQ(cambios.size(), 4u);
    EXPECT_EQ(cambios[0].articuloId, std::min(a0, a1));
    // Every entry carries the current user, this machine's host name, a valid timestamp, and a new
    // price equal to what the ERP now holds.
    for (const CambioAuditado &c : cambios) {
        EXPECT_EQ(c.usuario, s().UsuarioActual);
        EXPECT_EQ(c.estacion, QSysInfo::machineHostName());
        EXPECT_TRUE(c.fechaHora.isValid());
        EXPECT_EQ(std::optional<Moneda>(c.nuevo), e().precio(c.articuloId, c.listaId));
        if (c.articuloId == a0) {
            EXPECT_EQ(c.anterior, c.listaId == l0 ? viejo0 : viejo1);
        }
        // The pair deleted above had no earlier row, so its previous price is empty rather than
        // zero.
        if (c.articuloId == a1 && c.listaId == l1) {
            EXPECT_FALSE(c.anterior.has_value());
        }
    }

    // Revertir sólo se ofrece con un documento aplicado
    d->ponEstatus(S("P"));
    EXPECT_FALSE(RevertirCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("Sólo un documento aplicado se puede revertir."));

    // Only a0 had a previous price on both lists. The reversal is expected to carry one article
    // and omit one, and it is stored as pending "P".
    const Reversion rev = CreaReversion(s(), FolioNormal(folio));
    EXPECT_EQ(rev.articulos, 1);
    EXPECT_EQ(rev.omitidos.size(), 1);
    EXPECT_EQ(e().estatus(rev.folio), S("P"));
    // The reversal holds one row per list for a0. Applying it directly puts back 123.45 and the
    // other old price.
    const auto guardados = e().filas(S("SELECT precio_empresa_id, precio FROM tlv_cambio_precios WHERE folio = :f"
                                       " AND articulo_id = :a ORDER BY 1"),
                                     {{S("f"), rev.folio}, {S("a"), a0}});
    ASSERT_EQ(guardados.size(), 2u);
    ASSERT_EQ(AplicaPrecios(s().fbDatabase, rev.folio).estado, ResultadoCambio::Hecho);
    EXPECT_EQ(e().precio(a0, l0), viejo0);
    EXPECT_EQ(e().precio(a0, l1), viejo1);

    // Four entries for a0: two from the first apply and two from the reversal. The reversal's
    // folio comes first and the original folio last.
    const auto historial = HistorialArticulo(s().fbDatabase, a0);
    ASSERT_EQ(historial.size(), 4u);
    EXPECT_EQ(historial[0].folio, rev.folio); // lo más reciente primero
    EXPECT_EQ(historial[3].folio, folio);
    const QStringList texto = TextoHistorial(historial);
    // The history text shows the replaced price 123.45.
    EXPECT_TRUE(texto.join(QLatin1Char('\n')).contains(S("123.45"))) << texto.join('|').toStdString();
    // The window lists the same four entries. Column 1 holds the normalized folio and column 2 the
    // user.
    TfHistorialPrecios ventana(s(), a0, S("x"));
    ASSERT_EQ(ventana.tabla()->rowCount(), 4);
    EXPECT_EQ(ventana.tabla()->item(0, 1)->text(), FolioNormal(rev.folio));
    EXPECT_EQ(ventana.tabla()->item(0, 2)->text(), s().UsuarioActual);

    // Desde el editor: pregunta y aviso con el folio nuevo
    d->ponEstatus(S("A"));
    r.responde(IDYES);
    EXPECT_TRUE(RevertirCambio(s(), *d, nullptr));
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Se creó el documento "))) << r.ultimo().texto.toStdString();
}

TEST_F(Acciones, CancelarYEliminarConNoOErrorDejanElEditorAbierto)
{
    Respondedor r;
    auto d = documento(2);
    // Nuevo: no hace nada
    EXPECT_FALSE(CancelarCambio(s(), *d, nullptr));
    EXPECT_FALSE(EliminarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.cuantos(), 0);
    // Saving gives it a folio and pending status on the server, which both actions need.
    d->GuardaDocumento();
    const QString folio = d->folio();

    // No leaves the document pending.
    r.responde(IDNO);
    EXPECT_FALSE(CancelarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("¿Desea cancelar el documento."));
    EXPECT_EQ(e().estatus(folio), S("P"));

    // Otra estación lo tiene tomado: error, el editor sigue abierto
    auto otra = BasePrueba::conecta(e().erp.empresaBd());
    {
        // The other connection touches the document's rows without committing. Both actions fail
        // with an error message while its transaction is open in this block.
        Transaccion to(*otra);
        Consulta qo(*otra, to);
        qo.setSql(S("UPDATE tlv_cambio_precios SET estatus = estatus WHERE folio = :f"));
        qo.asigna(S("f"), folio);
        qo.ejecuta();
        r.responde(IDYES);
        EXPECT_FALSE(CancelarCambio(s(), *d, nullptr));
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("Hubo un error al cancelar el documento."))) << r.ultimo().texto.toStdString();
        r.responde(IDYES);
        EXPECT_FALSE(EliminarCambio(s(), *d, nullptr));
        EXPECT_TRUE(r.ultimo().texto.startsWith(S("Hubo un error al eliminar el documento.")));
    }
    // The status is unchanged after both failed attempts. The successful cancel that follows shows
    // the other connection's locks are gone once the block ends.
    EXPECT_EQ(e().estatus(folio), S("P"));

    r.responde(IDYES);
    // Yes with no competing connection cancels: the server status becomes "C".
    EXPECT_TRUE(CancelarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("Se ha cancelado el documento satisfactoriamente."));
    EXPECT_EQ(e().estatus(folio), S("C"));

    // Mirrors the server status in the editor so the delete question is asked for a cancelled
    // document.
    d->ponEstatus(S("C"));
    r.responde(IDNO);
    EXPECT_FALSE(EliminarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("¿Desea eliminar el documento."));
    EXPECT_EQ(e().estatus(folio), S("C"));
    r.responde(IDYES);
    // Deleting removes the status row and the document's tlv_camp_config rows.
    EXPECT_TRUE(EliminarCambio(s(), *d, nullptr));
    EXPECT_EQ(r.ultimo().texto, S("Se ha eliminado el documento satisfactoriamente."));
    EXPECT_TRUE(e().estatus(folio).isEmpty());
    EXPECT_TRUE(e().filas(S("SELECT 1 FROM tlv_camp_config WHERE folio = :f"), {{S("f"), folio}}).empty());
}

TEST_F(Acciones, LineaDeBarTenderConComasYComillas)
{
    // Each case pairs a generated line with the exact text expected, using fields key, name, line,
    // cost, a second number and a quantity.
    struct Caso
    {
        const char *nombre;
        QString linea, esperada;
    };
    // A field with a comma or a quote is wrapped in quotes, and inner quotes are doubled: Clavo
    // 1,5" becomes "Clavo 1,5""". Costs drop trailing zeros (15.2500 gives 15.25) but keep real
    // decimals (1234567.0001). An empty QVariant gives an empty field, and 4.0 is written as 4.
    const Caso casos[] = {
        {"simple", LineaBarTenderDocumento(S("K1"), S("Lápiz"), S("Papelería"), QVariant::fromValue(M("15.2500")), {}, 2),
         S("K1,Lápiz,Papelería,15.25,,2")},
        {"coma en el nombre", LineaBarTenderDocumento(S("K2"), S("Clavo 1,5\""), S("Ferretería"), QVariant::fromValue(M("3")), {}, 1),
         S("K2,\"Clavo 1,5\"\"\",Ferretería,3,,1")},
        {"comillas", LineaBarTenderDocumento(S("K3"), S("Tubo 1\" PVC"), {}, {}, 4.0, 0), S("K3,\"Tubo 1\"\" PVC\",,,4,0")},
        {"costo exacto", LineaBarTenderDocumento(S("K4"), S("x"), S("y"), QVariant::fromValue(M("1234567.0001")), {}, 1),
         S("K4,x,y,1234567.0001,,1")},
    };
    // The case name is printed with any mismatch.
    for (const Caso &c : casos)
        EXPECT_EQ(c.linea, c.esperada) << c.nombre;
}

TEST_F(Acciones, ImprimirPorBarTender)
{
    Respondedor r;
    QTemporaryDir tmp;
    auto d = documento(3);
    // Row 1 gets 4 labels. Row 2 is unselected but must still appear in the printout.
    d->ponCantidad(1, 4);
    d->ponSeleccion(2, false); // también se imprime sin "Aplicar"
    // An empty Anaquel.btw in the forms folder is enough for LeeOpcionesImpresion to choose it as
    // the format.
    const QString formatos = tmp.path() + S("/Formatos/");
    QDir().mkpath(formatos);
    QFile(formatos + S("Anaquel.btw")).open(QIODevice::WriteOnly);
    const QString anotado = tmp.path() + S("/argumentos.txt");
    const QString sustituto = tmp.path() + S("/bartender.sh");
    {
        QFile f(sustituto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to a .tmp file, then renames it. The
        // arguments file only appears when complete, which the polling loop below relies on.
        f.write(S("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(anotado).toUtf8());
        // Without the owner execute bit the script could not be launched.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    auto &reg = s().registro();
    // "B" selects BarTender printing. The other keys give the executable, the data file it reads,
    // its extra parameters and the forms folder.
    reg.escribe(S("Etiquetas"), S("Impresion"), S("B"));
    reg.escribe(S("Etiquetas"), S("BarTenderExe"), sustituto);
    reg.escribe(S("Etiquetas"), S("BarTenderText"), tmp.path() + S("/ARTS_PRECIO.TXT"));
    reg.escribe(S("Etiquetas"), S("BarTenderParams"), S("/P /X"));
    reg.escribe(S("Etiquetas"), S("CarpetaFormatos"), formatos);
    // Reads back those settings. The format is the .btw file's name without its extension.
    const OpcionesImpresionCambio op = LeeOpcionesImpresion(s());
    ASSERT_TRUE(op.bar);
    EXPECT_EQ(op.formato, S("Anaquel"));

    r.responde(IDYES);
    // One question. On Yes the data file is written and the executable is run.
    ImprimirCambio(s(), *d, op, nullptr);
    EXPECT_EQ(r.textos(), QStringList{S("¿Desea iniciar la impresión de las etiquetas?")});
    QFile datos(tmp.path() + S("/ARTS_PRECIO.TXT"));
    ASSERT_TRUE(datos.open(QIODevice::ReadOnly));
    QByteArray esperado;
    // Expected bytes per row, in Latin-1 with CRLF endings: key, quoted name, line, cost through
    // TextoGeneral, an empty field, and the quantity. That gives 4 for row 1 and 1 for the others,
    // and all three rows are included.
    for (int f = 0; f < 3; ++f) {
        // Los nombres generados llevan coma ("..., modelo N"): van entre comillas
        const QString nombre = d->mCamb().valorEn(f, S("Nombre")).toString();
        ASSERT_TRUE(nombre.contains(QLatin1Char(',')));
        esperado += (d->mCamb().valorEn(f, S("Clave")).toString() + S(",\"") + nombre + S("\",") +
                     d->mCamb().valorEn(f, S("Linea")).toString() + S(",") +
                     TextoGeneral(d->mCamb().valorEn(f, S("CostoUC")).value<Moneda>()) + S(",,") +
                     QString::number(f == 1 ? 4 : 1))
                        .toLatin1() +
                    "\r\n";
    }
    EXPECT_EQ(datos.readAll(), esperado);
    QFile args(anotado);
    // The script may finish after ImprimirCambio returns. The test waits up to 100 × 50 ms = 5 s
    // for the renamed file.
    for (int i = 0; i < 100 && !args.exists(); ++i)
        QTest::qWait(50);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The format path is passed as /f="…", and "/P /X" is split into separate arguments.
    EXPECT_EQ(QString::fromUtf8(args.readAll()), S("/f=\"%1Anaquel.btw\"\n/P\n/X\n").arg(formatos));
    // El documento nuevo quedó guardado como pendiente (con los dos renglones marcados)
    EXPECT_FALSE(d->esNuevo());
    EXPECT_EQ(e().estatus(d->folio()), S("P"));
    EXPECT_EQ(e().filas(S("SELECT COUNT(*) FROM tlv_cambio_precios WHERE folio = :f"), {{S("f"), d->folio()}})[0][0]
                  .toLongLong(),
              4);
    // Returns the printing mode to "C" in the shared registry so later tests do not launch the
    // script.
    reg.escribe(S("Etiquetas"), S("Impresion"), S("C"));
}

TEST_F(Acciones, ImprimirPorFormasLlevaElPrecioNuevo)
{
    Respondedor r;
    auto d = documento(2);
    // Row 0 gets 3 labels. Row 1's quantity is set to 0 directly in mCamb, so it produces none.
    d->ponCantidad(0, 3);
    d->mCamb().asignaEn(1, d->mCamb().indiceCampo(S("Cant")), 0); // sin etiquetas
    OpcionesImpresionCambio op;
    // The forms are read from the source tree's Formatos folder.
    op.carpetaFormas = Entorno::fuentes() + S("/Formatos/");

    // La tabla de la forma: tres copias consecutivas del primero, ninguna del segundo
    GuionDialogos guion;
    QStringList vistos;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &dlg) {
        vistos << dlg.Sistema << dlg.Ventana;
        return int(QDialog::Rejected);
    });
    r.responde(IDYES);
    ImprimirCambio(s(), *d, op, nullptr);
    // The dialog was opened for these system and window names.
    EXPECT_EQ(vistos, (QStringList{S("EtiquetasTolvanas"), S("CambPrecios")}));
    MemTable m;
    // Three consecutive copies of row 0 and none of row 1. Consecutivo runs 1..3, precio and pre_1
    // hold the new prices of lists 0 and 1, and articulo holds the name.
    EXPECT_EQ(LlenaEtiquetas(*d, m), 3);
    ASSERT_EQ(m.cantidad(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.valorEn(i, S("Consecutivo")).toLongLong(), i + 1);
        EXPECT_EQ(m.valorEn(i, S("precio")).value<Moneda>(), pre(*d, 0, 0));
        EXPECT_EQ(m.valorEn(i, S("pre_1")).value<Moneda>(), pre(*d, 0, 1));
        EXPECT_EQ(m.valorEn(i, S("articulo")).toString(), d->mCamb().valorEn(0, S("Nombre")).toString());
    }
    // Printing left the document saved as pending.
    EXPECT_EQ(e().estatus(d->folio()), S("P"));

    // A la impresora PDF de CUPS con la forma "Cartel de Precio"
    const QString impresora = S("EtiquetasPDF");
    // The part above has already run. Only the real print needs this printer.
    if (QPrinterInfo::printerInfo(impresora).isNull())
        GTEST_SKIP() << "No está la impresora EtiquetasPDF (scripts/impresora_pdf.sh la crea)";
    // espera(60) gives the path of the PDF produced, or an empty string if none appears in time.
    const SalidaCupsPdf salida;
    // This handler drives the real dialog: it shows it, picks the PDF printer and the form, clicks
    // Imprimir, and returns whatever result the click left.
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &dlg) {
        dlg.show();
        dlg.cbImpresora()->setCurrentIndex(dlg.cbImpresora()->findText(impresora));
        dlg.ponForma(S("Cartel de Precio"));
        dlg.bImprimir()->click();
        return dlg.result();
    });
    r.responde(IDYES);
    ImprimirCambio(s(), *d, op, nullptr);
    // Las dos preguntas y la confirmación del trabajo enviado
    ASSERT_EQ(r.textos().size(), 3) << r.textos().join('|').toStdString();
    EXPECT_TRUE(r.textos().last().startsWith(S("Se envió a la impresora \"EtiquetasPDF\"")));
    const QString pdf = salida.espera(60);
    ASSERT_FALSE(pdf.isEmpty()) << "cups-pdf no dejó el archivo";
    // cups-pdf deja las letras sin su texto: se cuentan las páginas (dos carteles por hoja)
    QProcess info;
    info.start(S("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(S("Pages:\\s+2\\b"))));
    // La misma forma con la misma tabla, exportada, lleva el nombre y el precio nuevo
    Informe inf;
    ASSERT_TRUE(inf.carga(op.carpetaFormas + S("Cartel de Precio.fr3"))) << inf.error().toStdString();
    DatosMemTable datos(m);
    inf.ponDatos(&datos);
    const QString exportado = Entorno::rutaNueva(S("cartel"), S(".pdf"));
    ASSERT_TRUE(inf.exportaPdf(exportado)) << inf.error().toStdString();
    QProcess p;
    p.start(S("pdftotext"), {exportado, S("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString texto = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    EXPECT_TRUE(texto.contains(FormatoMoneda(pre(*d, 0, 0)))) << texto.toStdString();
    QFile::remove(exportado);
    // The CUPS output is kept when something failed, so it can be inspected.
    if (!HasFailure())
        QFile::remove(pdf);
}

} // namespace
