// Últimos precios impresos: se anotan al imprimir por cualquier ruta y "Precios cambiados" da
// los artículos cuyo precio cambió desde su etiqueta (también tras aplicar un cambio de precios)
#include "ColaCupsPrueba.h"
#include "ImprimeQt.h"
#include "LotePrueba.h"
#include "Respondedor.h"
#include "SalidaCupsPdf.h"

#include "app/Main.h"
#include "app/Modulos.h"
#include "common/Dialogos.h"
#include "db/EsquemaSql.h"
#include "db/MemTable.h"
#include "db/fbConsulta.h"
#include "db/fbError.h"
#include "db/fbTransaccion.h"
#include "labels/Impresion.h"
#include "labels/ImprimirForma.h"
#include "labels/LoteEtiquetas.h"
#include "labels/PreciosImpresos.h"
#include "labels/col_Cenefa.h"
#include "prices/AccionesCambio.h"
#include "prices/DocumentoPrecios.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QFile>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>

using namespace LotePrueba;

namespace {

QString S(const char *t)
{
    return QString::fromUtf8(t);
}

// Un renglón de la tabla: precio del ERP al imprimir, precio de la etiqueta y etiquetas
struct Anotado
{
    QString precio, etiqueta;
    qint64 etiquetas = 0;
    QString usuario;
    bool operator==(const Anotado &o) const
    {
        return precio == o.precio && etiqueta == o.etiqueta && etiquetas == o.etiquetas && usuario == o.usuario;
    }
};
void PrintTo(const Anotado &a, std::ostream *os)
{
    *os << '{' << a.precio.toStdString() << ", " << a.etiqueta.toStdString() << ", " << a.etiquetas << ", "
        << a.usuario.toStdString() << '}';
}
using Llave = std::pair<int, int>; // artículo, lista

// Mensajes sin la pregunta que autoriza el programa BarTender nuevo en esta estación
QStringList SinAutorizacion(const Respondedor &r)
{
    QStringList l = r.textos();
    l.removeIf([](const QString &t) { return t.endsWith(QStringLiteral("¿Desea permitirlo?")); });
    return l;
}

class Reimpresion : public PruebaLote
{
protected:
    void SetUp() override
    {
        PruebaLote::SetUp();
        ejecuta(S("DELETE FROM TLV_ULTIMOS_PRECIOS_IMPRESOS"));
        ejecuta(S("UPDATE PRECIOS_ARTICULOS SET PRECIO = DECODE(ARTICULO_ID, 900001, IIF(PRECIO_EMPRESA_ID = %1, 115, "
                  "100), 900002, IIF(PRECIO_EMPRESA_ID = %1, 50, 40), PRECIO) WHERE ARTICULO_ID IN (900001, 900002)")
                     .arg(e().lista("Precio de lista")));
    }

    // Sentencia como SYSDBA en su propia transacción
    void ejecuta(const QString &sql)
    {
        auto c = BasePrueba::conecta(e().erp.empresaBd());
        Transaccion t(*c);
        Consulta q(*c, t);
        q.setSql(sql);
        q.ejecuta();
        t.confirma();
    }

    std::map<Llave, Anotado> anotados()
    {
        auto c = BasePrueba::conecta(e().erp.empresaBd());
        Transaccion t(*c);
        Consulta q(*c, t);
        q.setSql(S("SELECT ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, PRECIO_ETIQUETA, ETIQUETAS, TRIM(USUARIO)"
                   " FROM TLV_ULTIMOS_PRECIOS_IMPRESOS"));
        std::map<Llave, Anotado> r;
        for (q.ejecuta(); !q.eof(); q.siguiente())
            r[{int(q.campo(0).entero()), int(q.campo(1).entero())}] =
                Anotado{q.campo(2).esNulo() ? S("nulo") : q.campo(2).moneda().texto(4),
                        q.campo(3).esNulo() ? S("nulo") : q.campo(3).moneda().texto(4), q.campo(4).entero(),
                        q.campo(5).texto()};
        return r;
    }

    // Artículos del lote con sus etiquetas, en orden
    static std::vector<std::pair<int, int>> lote(Tfcol_Cenefa &w)
    {
        std::vector<std::pair<int, int>> r;
        MemTable &t = w.mArt();
        for (int i = 0; i < t.cantidad(); ++i)
            r.emplace_back(t.valorEn(i, S("ID")).toInt(), t.valorEn(i, S("cantidad")).toInt());
        return r;
    }

    // Ruta de BarTender con un programa sustituto que anota sus argumentos
    struct BarTenderSustituto
    {
        QTemporaryDir tmp;
        QString anotado;
        explicit BarTenderSustituto(LoteEtiquetas &l)
        {
            const QString formatos = tmp.path() + S("/Formatos/");
            QDir().mkpath(formatos);
            QFile btw(formatos + S("Anaquel.btw"));
            btw.open(QIODevice::WriteOnly);
            anotado = tmp.path() + S("/argumentos.txt");
            const QString programa = tmp.path() + S("/bartender.sh");
            QFile f(programa);
            f.open(QIODevice::WriteOnly);
            f.write(S("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.tmp' && mv '%1.tmp' '%1'\n")
                        .arg(anotado)
                        .toUtf8());
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
            f.close();
            l.cfg.Bar = true;
            l.cfg.BarExe = programa;
            l.cfg.BarParam = S("/P /X");
            l.cfg.BarText = tmp.path() + S("/ARTS_PRECIO.TXT");
            l.cfg.CarpetaFmt = formatos;
            l.cfg.Fmt = S("Anaquel");
        }
        bool corrio()
        {
            for (int i = 0; i < 100 && !QFile::exists(anotado); ++i)
                QTest::qWait(50);
            const bool si = QFile::exists(anotado);
            QFile::remove(anotado);
            return si;
        }
    };

    int lista() { return e().lista("Precio de lista"); }
    int mayoreo() { return e().lista("Mayoreo"); }
};

} // namespace

// Ruta de formas hasta la impresora PDF de CUPS: sólo un trabajo enviado queda anotado
TEST_F(Reimpresion, ImpresoraPdfAnotaElPrecioDeCadaLista)
{
    const QString impresora = S("EtiquetasPDF");
    if (QPrinterInfo::printerInfo(impresora).isNull())
        GTEST_SKIP() << "No está la impresora EtiquetasPDF (scripts/impresora_pdf.sh la crea)";
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2));
    w->lote().cfg.Bar = false;

    // Diálogo cerrado sin imprimir: nada anotado
    {
        GuionDialogos guion;
        guion.agrega<TfImprimirForma>([](TfImprimirForma &) { return int(QDialog::Rejected); });
        ImprimeEtiquetas(*e().sesion, w->lote(), w.get());
        EXPECT_EQ(guion.ejecutados(), 1);
        EXPECT_TRUE(anotados().empty());
    }

    const SalidaCupsPdf salida;
    GuionDialogos guion;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &d) {
        d.ponCarpetaFormas(Entorno::fuentes() + S("/Formatos/"));
        d.show();
        d.cbImpresora()->setCurrentIndex(d.cbImpresora()->findText(impresora));
        d.ponForma(S("Anaquel 3x10 Carta"));
        d.bImprimir()->click();
        return d.result();
    });
    r.limpia();
    ImprimeEtiquetas(*e().sesion, w->lote(), w.get());
    ASSERT_EQ(guion.ejecutados(), 1);
    // La pregunta y la confirmación del trabajo; ningún aviso de la anotación
    ASSERT_EQ(r.cuantos(), 2) << r.textos().join('|').toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Se envió a la impresora \"EtiquetasPDF\""))) << r.ultimo().texto.toStdString();
    const QString pdf = salida.espera(60);
    EXPECT_FALSE(pdf.isEmpty()) << "cups-pdf no dejó el archivo";

    // Precio de la lista en el ERP y el de la etiqueta (la llave con su descuento del 10 %)
    const std::map<Llave, Anotado> esperado = {
        {{kLlave, lista()}, {S("115.0000"), S("103.5000"), 3, S("SYSDBA")}},
        {{kLlave, mayoreo()}, {S("100.0000"), S("90.0000"), 3, S("SYSDBA")}},
        {{kTuerca, lista()}, {S("50.0000"), S("50.0000"), 2, S("SYSDBA")}},
        {{kTuerca, mayoreo()}, {S("40.0000"), S("40.0000"), 2, S("SYSDBA")}},
    };
    EXPECT_EQ(anotados(), esperado);
    if (!pdf.isEmpty() && !HasFailure())
        QFile::remove(pdf);
}

// Un trabajo que la cola de CUPS aborta se avisa con su motivo y no queda anotado: esas
// etiquetas no salieron
TEST_F(Reimpresion, TrabajoQueLaColaAbortaNoSeAnota)
{
    ColaCupsPrueba cola(1);
    if (!cola.lista())
        GTEST_SKIP() << cola.motivo().toStdString();
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    w->lote().cfg.Bar = false;
    GuionDialogos guion;
    guion.agrega<TfImprimirForma>([&](TfImprimirForma &d) {
        d.ponCarpetaFormas(Entorno::fuentes() + S("/Formatos/"));
        d.show();
        d.cbImpresora()->setCurrentIndex(d.cbImpresora()->findText(cola.nombre()));
        d.ponForma(S("Anaquel 3x10 Carta"));
        d.bImprimir()->click();
        return d.result();
    });
    ImprimeEtiquetas(*e().sesion, w->lote(), w.get());
    ASSERT_EQ(guion.ejecutados(), 1);
    // La pregunta y el aviso de la cola; ninguna confirmación
    ASSERT_EQ(r.cuantos(), 2) << r.textos().join('|').toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("No fue posible imprimir:\rLa cola abortó el trabajo")))
        << r.ultimo().texto.toStdString();
    EXPECT_TRUE(anotados().empty());
}

// Lo que pide la cola de reimpresión: imprimir (BarTender), aplicar un cambio de precios que
// ofrece sus etiquetas, y "Precios cambiados" con exactamente los artículos cambiados
TEST_F(Reimpresion, TrasAplicarUnCambioPreciosCambiadosDaLosCambiados)
{
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 3));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 2));
    BarTenderSustituto bar(w->lote());
    ASSERT_TRUE(ImprimeBarTender(w->lote()));
    EXPECT_TRUE(bar.corrio());
    EXPECT_EQ(anotados().size(), 4u);

    // Nada cambió: se avisa y el lote queda como estaba
    r.limpia();
    w->bPreciosCambiados->click();
    EXPECT_EQ(r.textos(), QStringList{S("Ningún artículo cambió de precio desde que se imprimió su etiqueta; el lote "
                                        "quedó como estaba.")});
    EXPECT_EQ(lote(*w), (std::vector<std::pair<int, int>>{{kLlave, 3}, {kTuerca, 2}}));

    // Cambio de precios de la llave (sólo Mayoreo), aplicado desde el editor con la ventana principal
    Sesion &s = *e().sesion;
    ejecuta(S("DELETE FROM TLV_CMP_PRECIOS"));
    ejecuta(S("INSERT INTO TLV_CMP_PRECIOS (PRECIO_EMPRESA_ID, NOMBRE, UT_SUGERIDA, POSICION, INC) "
              "VALUES (%1, 'Mayoreo', 10, 0, 'N')")
                .arg(mayoreo()));
    e().ajusta({{S("FolioCambioPrecios"), S("RE0000001")}});
    RegistraVentanaModulo<Tfcol_Cenefa>(90);
    auto principal = std::make_unique<TfMain>(&s);
    principal->ponAccesoAutomatico(false);
    principal->ponConector([](Sesion &, QWidget *) { return true; });
    ASSERT_TRUE(principal->Acceso());
    DocumentoPrecios d(s);
    d.leeAjustes();
    d.nuevo();
    ASSERT_EQ(d.AgregaArticulo(QString(), kLlave), DocumentoPrecios::Alta::Agregado);
    d.CambiaPrecio(0, 0, Moneda::deTexto(S("105")));
    d.ponCantidad(0, 4);

    r.limpia();
    r.responde(IDYES).responde(IDYES); // aplicar e imprimir sus etiquetas
    ASSERT_TRUE(AplicarCambio(s, d, nullptr)) << r.textos().join('|').toStdString();
    ASSERT_GE(r.cuantos(), 3);
    EXPECT_EQ(r.textos()[2], S("¿Desea imprimir ahora la etiqueta del artículo con el precio nuevo?"));
    EXPECT_EQ(r.pendientes(), 0);
    // La ventana de etiquetas quedó abierta con el artículo del documento y sus etiquetas
    Tfcol_Cenefa *etiquetas = nullptr;
    for (TMForm *f : principal->ventanas())
        if (auto *c = qobject_cast<Tfcol_Cenefa *>(f))
            etiquetas = c;
    ASSERT_TRUE(etiquetas);
    EXPECT_EQ(lote(*etiquetas), (std::vector<std::pair<int, int>>{{kLlave, 4}}));

    // "Precios cambiados": sólo la llave, con las etiquetas que se imprimieron
    r.limpia();
    w->bPreciosCambiados->click();
    EXPECT_EQ(lote(*w), (std::vector<std::pair<int, int>>{{kLlave, 3}}));
    EXPECT_EQ(r.textos(), QStringList{S("Se agregó un artículo para volver a imprimir su etiqueta.")});
    EXPECT_EQ(w->mArt().valorEn(0, S("Precio2")).value<Moneda>(), Moneda::deTexto(S("94.5"))); // 105 menos 10 %

    // Con los nunca impresos: además cada artículo activo sin etiqueta, con una; la tuerca no
    w->chSinEtiqueta->setChecked(true);
    w->bPreciosCambiados->click();
    const auto conSin = lote(*w);
    const qint64 activos =
        Valor(s, S("SELECT COUNT(*) FROM ARTICULOS WHERE ESTATUS IS DISTINCT FROM 'B' AND ARTICULO_ID <> 900002"));
    EXPECT_EQ(qint64(conSin.size()), activos);
    int llave = 0;
    for (const auto &[id, cantidad] : conSin) {
        EXPECT_NE(id, kTuerca);
        EXPECT_NE(id, kBaja); // dado de baja
        if (id == kLlave)
            llave = cantidad;
        else
            EXPECT_EQ(cantidad, 1) << id;
    }
    EXPECT_EQ(llave, 3);

    // Se imprime la llave de nuevo: la cola queda vacía
    w->chSinEtiqueta->setChecked(false);
    w->bPreciosCambiados->click();
    ASSERT_TRUE(ImprimeBarTender(w->lote()));
    EXPECT_TRUE(bar.corrio());
    EXPECT_EQ((anotados()[{kLlave, mayoreo()}]), (Anotado{S("105.0000"), S("94.5000"), 3, S("SYSDBA")}));
    r.limpia();
    w->bPreciosCambiados->click();
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Ningún artículo cambió de precio"))) << r.ultimo().texto.toStdString();

    // Sin la ventana principal no se ofrece nada
    principal.reset();
    QuitaRegistroModulo(90);
    EXPECT_FALSE(PuedeAbrirEtiquetas());
}

// Una anotación que falla no deshace la impresión: un solo aviso y nada anotado a medias
TEST_F(Reimpresion, FalloAlAnotarSeAvisaUnaVezYNoQuedaAMedias)
{
    ejecuta(S("CREATE OR ALTER EXCEPTION E_PRUEBA_ANOTA 'anotación rechazada'"));
    ejecuta(S("CREATE OR ALTER TRIGGER TR_PRUEBA_ANOTA FOR TLV_ULTIMOS_PRECIOS_IMPRESOS BEFORE INSERT OR UPDATE AS "
              "BEGIN IF (NEW.ETIQUETAS = 77) THEN EXCEPTION E_PRUEBA_ANOTA; END"));
    Respondedor r;
    auto w = abre();
    ASSERT_TRUE(w->AgregaArticulo(QString(), kLlave, 1));
    ASSERT_TRUE(w->AgregaArticulo(QString(), kTuerca, 77));
    BarTenderSustituto bar(w->lote());
    r.limpia();
    EXPECT_TRUE(ImprimeBarTender(w->lote()));
    EXPECT_TRUE(bar.corrio());
    EXPECT_TRUE(QFile::exists(w->lote().cfg.BarText));
    const QStringList avisos = SinAutorizacion(r);
    ASSERT_EQ(avisos.size(), 1) << avisos.join('|').toStdString();
    EXPECT_TRUE(avisos[0].startsWith(S("Las etiquetas se mandaron a imprimir, pero no se pudo anotar")));
    EXPECT_TRUE(avisos[0].contains(S("anotación rechazada"))) << avisos[0].toStdString();
    EXPECT_TRUE(anotados().empty()); // la llave tampoco
}

// Una empresa sin la tabla imprime como antes; "Precios cambiados" pide actualizar la base
TEST_F(Reimpresion, EmpresaSinLaTabla)
{
    // La segunda empresa, con el esquema instalado y la tabla quitada antes de usarla
    SesionPrueba::Opciones op;
    op.empresa = 1;
    QString error;
    auto otra = SesionPrueba::abre(e().erp, op, &error);
    ASSERT_TRUE(otra) << error.toStdString();
    {
        auto c = BasePrueba::conecta(e().erp.empresaBd(1));
        Transaccion t(*c);
        Consulta q(*c, t);
        q.setSql(S("DROP TABLE TLV_ULTIMOS_PRECIOS_IMPRESOS"));
        q.ejecuta();
        t.confirma();
    }
    for (const auto &[k, v] : std::map<QString, QString>{
             {S("Rol_clave_etiquetas"), QString::number(Valor(*otra, S("SELECT ROL_CLAVE_ART_ID FROM "
                                                                        "ROLES_CLAVES_ARTICULOS WHERE ES_PPAL = 'S'")))},
             {S("listaprecios1"), QString::number(Valor(*otra, S("SELECT MIN(PRECIO_EMPRESA_ID) FROM PRECIOS_EMPRESA")))},
             {S("moneda1"), QString::number(Valor(*otra, S("SELECT MONEDA_ID FROM MONEDAS WHERE ES_MONEDA_LOCAL = 'S'")))}})
        otra->registro().escribe(S("Etiquetas"), k, v);

    Respondedor r;
    auto w = abre(0xFFFF, otra.get());
    const int id = int(Valor(*otra, S("SELECT MIN(ARTICULO_ID) FROM ARTICULOS WHERE ESTATUS = 'A'")));
    ASSERT_TRUE(w->AgregaArticulo(QString(), id, 2)) << r.textos().join('|').toStdString();
    BarTenderSustituto bar(w->lote());
    r.limpia();
    EXPECT_TRUE(ImprimeBarTender(w->lote()));
    EXPECT_TRUE(bar.corrio());
    EXPECT_TRUE(SinAutorizacion(r).isEmpty()) << r.textos().join('|').toStdString();
    EXPECT_EQ(AnotaImpresion(w->lote()), QString());

    w->bPreciosCambiados->click();
    EXPECT_TRUE(r.ultimo().texto.startsWith(S("Esta empresa todavía no guarda los precios de las etiquetas impresas")))
        << r.ultimo().texto.toStdString();
    EXPECT_EQ(lote(*w), (std::vector<std::pair<int, int>>{{id, 2}}));
}

// La tabla la crea el instalador con la versión de los objetos propios (la del esquema no
// cambia), para el rol del ERP; volver a instalar conserva lo anotado
TEST_F(Reimpresion, LaTablaLaCreaElInstaladorSinTocarLaVersion)
{
    ejecuta(S("INSERT INTO TLV_ULTIMOS_PRECIOS_IMPRESOS (ARTICULO_ID, PRECIO_EMPRESA_ID, PRECIO, ETIQUETAS, FECHA_HORA)"
              " VALUES (900001, 1, 12.345678, 5, CURRENT_TIMESTAMP)"));
    ASSERT_TRUE(SesionPrueba::instalaEsquema(e().erp.empresaBd()).isEmpty());
    auto c = BasePrueba::conecta(e().erp.empresaBd());
    Transaccion t(*c);
    Consulta q(*c, t);
    q.setSql(S("SELECT (SELECT CAST(PRECIO * 1000000 AS BIGINT) FROM TLV_ULTIMOS_PRECIOS_IMPRESOS WHERE ARTICULO_ID = 900001),"
               " (SELECT VALOR FROM TLV_REGISTRO WHERE NOMBRE = 'Etiquetas_DB'),"
               " (SELECT VALOR FROM TLV_REGISTRO WHERE NOMBRE = 'Etiquetas_DB_Extras'),"
               " (SELECT COUNT(*) FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = 'TLV_ULTIMOS_PRECIOS_IMPRESOS'"
               "    AND RDB$USER = 'USUARIO_MICROSIP' AND RDB$PRIVILEGE = 'U')"
               " FROM RDB$DATABASE"));
    q.ejecuta();
    EXPECT_EQ(q.campo(0).entero(), 12345678); // el precio del ERP, exacto con sus seis decimales
    EXPECT_EQ(q.campo(1).texto().trimmed(), S("000024"));
    EXPECT_EQ(q.campo(2).texto().trimmed(), EsquemaSql::VersionExtras);
    EXPECT_EQ(q.campo(3).entero(), 1);
}
