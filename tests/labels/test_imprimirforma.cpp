#include "labels/ImprimirForma.h"

#include "labels/AvisosForma.h"

#include "app/Sesion.h"
#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "report/FuenteDatos.h"
#include "report/VistaPrevia.h"
#include "ColaCupsPrueba.h"
#include "ErpPrueba.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SalidaCupsPdf.h"
#include "SesionPrueba.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QToolButton>
#include <QLabel>
#include <QPrinterInfo>
#include <QSet>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const char *kForma = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" PaperSize="256" LeftMargin="5" RightMargin="5" TopMargin="5" BottomMargin="5">
    <TfrxMasterData Name="MasterData1" Height="40" Left="0" Top="0" Width="340" DataSet="frxDBDataset" DataSetName="frxDBDataset" RowCount="0">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="330" Height="30" Text="[frxDBDataset.&#34;articulo&#34;] [frxDBDataset.&#34;Nota_General&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// Forma con lo que el motor omite: un objeto que no conoce, un manejador del guion que no
// ejecuta y un EAN-13 con el nombre del artículo (letras)
const char *kFormaConAvisos = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="6.0" ScriptLanguage="PascalScript" ScriptText.Text="procedure RaroOnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  while True do Raro.Text := 'x';&#13;&#10;end;&#13;&#10;&#13;&#10;begin&#13;&#10;end.">
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" PaperSize="256" LeftMargin="5" RightMargin="5" TopMargin="5" BottomMargin="5">
    <TfrxMasterData Name="MasterData1" Height="150" Left="0" Top="0" Width="340" DataSet="frxDBDataset" DataSetName="frxDBDataset" RowCount="0">
      <TfrxMemoView Name="Raro" Left="0" Top="0" Width="330" Height="30" OnBeforePrint="RaroOnBeforePrint" Text="[frxDBDataset.&#34;articulo&#34;]"/>
      <TfrxChartView Name="Grafica1" Left="0" Top="40" Width="100" Height="40"/>
      <TfrxBarCodeView Name="Ean" Left="120" Top="40" Width="60" Height="60" BarType="bcCodeEAN13" Expression="&#60;frxDBDataset.&#34;articulo&#34;&#62;" Text="750100000000"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

class ImprimirForma : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ErpPrueba::Opciones op;
        op.empresas = {QStringLiteral("Ferreteria_Demo")};
        s_erp = std::make_unique<ErpPrueba::Erp>(ErpPrueba::crea(op));
    }
    static void TearDownTestSuite() { s_erp.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_erp->ok) << s_erp->error.toStdString();
        QString error;
        SesionPrueba::Opciones op;
        op.esquema = !s_esquema;
        m_sesion = SesionPrueba::abre(*s_erp, op, &error);
        ASSERT_TRUE(m_sesion) << error.toStdString();
        s_esquema = true;
        m_carpeta = m_tmp.path() + QStringLiteral("/Formatos/");
        QDir().mkpath(m_carpeta);
        for (const char *n : {"Anaquel", "Chica"}) {
            QFile f(m_carpeta + QLatin1String(n) + QStringLiteral(".fr3"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kForma);
        }
        m_tabla.agregaCampo(QStringLiteral("articulo"), TipoCampo::Texto, 100);
        m_tabla.agregaCampo(QStringLiteral("Nota_General"), TipoCampo::Texto, 50);
        m_tabla.abre();
        for (const char *a : {"Martillo", "Pinza", "Lápiz"}) {
            m_tabla.agrega();
            m_tabla.asigna(QStringLiteral("articulo"), QString::fromUtf8(a));
            m_tabla.graba();
        }
    }

    void escribeForma(const QString &nombre, const char *xml)
    {
        QFile f(m_carpeta + nombre + QStringLiteral(".fr3"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    std::unique_ptr<TfImprimirForma> dialogo()
    {
        auto d = std::make_unique<TfImprimirForma>(m_sesion.get());
        d->Sistema = QStringLiteral("EtiquetasTolvanas");
        d->Ventana = QStringLiteral("col_Cenefa");
        d->ponCarpetaFormas(m_carpeta);
        d->ponDatos(&m_datos);
        d->ponTablaNota(&m_tabla);
        d->show();
        return d;
    }

    static std::unique_ptr<ErpPrueba::Erp> s_erp;
    static bool s_esquema;
    std::unique_ptr<Sesion> m_sesion;
    QTemporaryDir m_tmp;
    QString m_carpeta;
    MemTable m_tabla{QStringLiteral("mArtImp")};
    DatosMemTable m_datos{m_tabla};
};
std::unique_ptr<ErpPrueba::Erp> ImprimirForma::s_erp;
bool ImprimirForma::s_esquema = false;

} // namespace

TEST_F(ImprimirForma, SinFormaGuardadaYLuegoRecordada)
{
    Respondedor r;
    {
        auto d = dialogo();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Imprimir"));
        EXPECT_EQ(d->paginas()->currentIndex(), 0);
        EXPECT_EQ(d->formas(), (QStringList{QStringLiteral("Anaquel"), QStringLiteral("Chica")}));
        // Sin forma recordada queda elegida la primera: se imprime sin abrir "Forma"
        EXPECT_EQ(d->eForma()->text(), QStringLiteral("Anaquel"));
        EXPECT_TRUE(d->bImprimir()->isEnabled());
        EXPECT_TRUE(d->bVistaPrevia()->isEnabled());
        EXPECT_FALSE(d->bDiseno()->isHidden()); // la sesión de prueba es del administrador

        // Un clic en el campo abre la página de formas en la elegida
        QTest::mouseClick(d->eForma(), Qt::LeftButton);
        EXPECT_EQ(d->paginas()->currentIndex(), 1);
        EXPECT_EQ(d->forma(), QStringLiteral("Anaquel"));
        d->gFormas()->selectRow(1);
        EXPECT_EQ(d->forma(), QStringLiteral("Chica"));
        EXPECT_TRUE(d->bVistaPrevia()->isEnabled());

        // Vista previa con la nota general en cada fila
        d->mNota()->setPlainText(QStringLiteral("Oferta"));
        GuionDialogos guion;
        int paginas = -1;
        QString cuenta;
        guion.agrega<VistaPrevia>([&](VistaPrevia &v) {
            paginas = v.vista()->pageCount();
            cuenta = v.textoPaginas();
            return int(QDialog::Accepted);
        });
        d->bVistaPrevia()->click();
        EXPECT_EQ(guion.ejecutados(), 1);
        EXPECT_GE(paginas, 1);
        EXPECT_EQ(cuenta, QStringLiteral("Página 1 de %1").arg(paginas));
        for (int i = 0; i < m_tabla.cantidad(); ++i)
            EXPECT_EQ(m_tabla.valorEn(i, QStringLiteral("Nota_General")).toString(), QStringLiteral("Oferta"));
        EXPECT_TRUE(d->isVisible()); // la vista previa no cierra el diálogo

        // Limpiar vacía la nota antes de la siguiente vista previa
        d->bLimpiar()->click();
        d->bVistaPrevia()->click();
        EXPECT_EQ(m_tabla.valorEn(2, QStringLiteral("Nota_General")).toString(), QString());
        EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();
    }
    // La misma ventana y el mismo usuario la encuentran elegida
    auto d = dialogo();
    EXPECT_EQ(d->forma(), QStringLiteral("Chica"));
    EXPECT_TRUE(d->bImprimir()->isEnabled());
    QString v;
    m_sesion->registro().ValorRegistro(QStringLiteral("EtiquetasTolvanas"), QStringLiteral("col_Cenefa"),
                                       m_sesion->UsuarioActual, QStringLiteral("Forma"), v, true);
    EXPECT_EQ(v, QStringLiteral("Chica"));
}

TEST_F(ImprimirForma, FormaBorradaSeAvisaYNoImprime)
{
    Respondedor r;
    QString v = QStringLiteral("Borrada");
    m_sesion->registro().ValorRegistro(QStringLiteral("EtiquetasTolvanas"), QStringLiteral("col_Cenefa"),
                                       m_sesion->UsuarioActual, QStringLiteral("Forma"), v, false);
    auto d = dialogo();
    // La recordada ya no está: queda la primera
    EXPECT_EQ(d->forma(), QStringLiteral("Anaquel"));
    // Una forma cuyo archivo falta se avisa y no imprime
    d->ponForma(QStringLiteral("Borrada"));
    GuionDialogos guion;
    d->bVistaPrevia()->click();
    d->bImprimir()->click();
    EXPECT_EQ(guion.ejecutados(), 0); // ni vista previa ni impresión
    ASSERT_EQ(r.cuantos(), 2);
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("No se encontró la forma \"Borrada\"")))
        << r.ultimo().texto.toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
}

TEST_F(ImprimirForma, CarpetaVaciaOFaltanteYDisenoSoloParaElAdministrador)
{
    Respondedor r;
    {
        auto d = std::make_unique<TfImprimirForma>(m_sesion.get());
        const QString nueva = m_tmp.path() + QStringLiteral("/otra/Formatos/");
        d->ponCarpetaFormas(nueva);
        d->show();
        EXPECT_TRUE(d->formas().isEmpty());
        EXPECT_TRUE(QDir(nueva).exists());
    }
    // El administrador abre el diseñador sobre la forma elegida y la nota pasa a la tabla
    {
        auto d = dialogo();
        d->ponForma(QStringLiteral("Chica"));
        d->mNota()->setPlainText(QStringLiteral("Nota"));
        GuionDialogos guion;
        d->bDiseno()->click();
        EXPECT_EQ(guion.clases(), QStringList{QStringLiteral("TfDisenador")});
        EXPECT_EQ(m_tabla.valorEn(0, QStringLiteral("Nota_General")).toString(), QStringLiteral("Nota"));
        EXPECT_EQ(d->forma(), QStringLiteral("Chica"));
        EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();
    }
    // Un usuario que no es el administrador no ve "Diseño"
    m_sesion->UsuarioActual = QStringLiteral("VENDEDOR");
    auto d = dialogo();
    EXPECT_TRUE(d->bDiseno()->isHidden());
}

// "Imprimir" manda un trabajo real a la impresora PDF de CUPS elegida en la lista
TEST_F(ImprimirForma, ImprimeEnLaImpresoraElegida)
{
    const QString impresora = QStringLiteral("EtiquetasPDF");
    if (QPrinterInfo::printerInfo(impresora).isNull())
        GTEST_SKIP() << "No está la impresora EtiquetasPDF (scripts/impresora_pdf.sh la crea)";
    const SalidaCupsPdf salida; // cups-pdf sobrescribe el PDF de una corrida anterior

    Respondedor r;
    auto d = dialogo();
    d->cbImpresora()->setCurrentIndex(d->cbImpresora()->findText(impresora));
    EXPECT_EQ(ImpresoraActual(), impresora);
    EXPECT_FALSE(d->lEstado()->text().isEmpty());
    d->ponForma(QStringLiteral("Anaquel"));
    d->bImprimir()->click();
    // Confirmación del trabajo enviado
    ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Se envió a la impresora \"EtiquetasPDF\" la forma \"Anaquel\" (")))
        << r.ultimo().texto.toStdString();
    EXPECT_EQ(d->result(), QDialog::Accepted);

    const QString nuevo = salida.espera(60);
    ASSERT_FALSE(nuevo.isEmpty()) << "cups-pdf no dejó el archivo";
    QFile f(nuevo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    f.close();
    QFile::remove(nuevo);
}

// Antes de imprimir el diálogo muestra lo que el motor omite de la forma elegida
TEST_F(ImprimirForma, MuestraLosAvisosDeLaFormaElegida)
{
    escribeForma(QStringLiteral("Con avisos"), kFormaConAvisos);
    Respondedor r;
    auto d = dialogo();
    PanelAvisosForma *avisos = d->avisosForma();
    // La primera forma (limpia) no tiene avisos: no se ve nada
    ASSERT_EQ(d->forma(), QStringLiteral("Anaquel"));
    EXPECT_TRUE(avisos->avisos().isEmpty()) << avisos->avisos().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(avisos->isVisible());
    const int alto = d->height();

    // Al elegirla en la lista aparecen sus avisos, con los datos del lote
    d->paginas()->setCurrentIndex(1);
    d->gFormas()->selectRow(d->formas().indexOf(QStringLiteral("Con avisos")));
    ASSERT_EQ(d->forma(), QStringLiteral("Con avisos"));
    d->paginas()->setCurrentIndex(0);
    const QString todos = avisos->avisos().join(QLatin1Char('\n'));
    EXPECT_TRUE(todos.contains(QStringLiteral("Objeto desconocido TfrxChartView (Grafica1)"))) << todos.toStdString();
    EXPECT_TRUE(todos.contains(QStringLiteral("RaroOnBeforePrint")) && todos.contains(QStringLiteral("while")))
        << todos.toStdString();
    EXPECT_TRUE(todos.contains(QStringLiteral("Código de barras Ean (\"Martillo\")"))) << todos.toStdString();
    const int n = int(avisos->avisos().size());
    EXPECT_GE(n, 3);
    EXPECT_TRUE(avisos->isVisible());
    EXPECT_EQ(avisos->boton()->text(), QStringLiteral("Avisos de la forma (%1)").arg(n));
    EXPECT_FALSE(avisos->lista()->isVisible()); // cerrada: sólo la línea

    // Un clic la abre con la lista completa y el diálogo crece para mostrarla
    QTest::mouseClick(avisos->boton(), Qt::LeftButton);
    EXPECT_TRUE(avisos->lista()->isVisible());
    EXPECT_EQ(avisos->lista()->count(), n);
    EXPECT_GT(d->height(), alto + avisos->lista()->height());
    EXPECT_EQ(avisos->lista()->item(0)->text(), avisos->avisos().first());

    // De vuelta a una forma limpia: sin avisos y el diálogo de su tamaño
    d->ponForma(QStringLiteral("Chica"));
    EXPECT_FALSE(avisos->isVisible());
    EXPECT_EQ(d->height(), alto);
    EXPECT_TRUE(r.textos().isEmpty()) << r.textos().join(QLatin1Char('|')).toStdString();

    // Sólo se componen las primeras filas: sin ninguna no hay código que dibujar y quedan los de la forma
    EXPECT_EQ(AvisosDeForma(m_carpeta + QStringLiteral("Con avisos.fr3"), &m_datos, 0).size(), 2);
}

// La cola de CUPS aborta, cancela o no acepta el trabajo: el diálogo lo dice con el motivo de
// la cola y no se da por impreso
TEST_F(ImprimirForma, FallaDeLaColaSeAvisaYNoSeDaPorImpreso)
{
    struct Caso
    {
        int codigo;
        const char *accion; // "" / "detiene" / "rechaza"
        const char *espera;
    };
    const Caso casos[] = {
        {1, "", "La cola abortó el trabajo"},
        {5, "", "Se canceló el trabajo"},
        {0, "detiene", "está detenida: Sin etiquetas"},
        {0, "rechaza", "no acepta trabajos: Sin etiquetas"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.espera);
        ColaCupsPrueba cola(c.codigo);
        if (!cola.lista())
            GTEST_SKIP() << cola.motivo().toStdString();
        if (qstrcmp(c.accion, "detiene") == 0) {
            ASSERT_TRUE(cola.detiene(QStringLiteral("Sin etiquetas")));
        } else if (qstrcmp(c.accion, "rechaza") == 0) {
            ASSERT_TRUE(cola.rechaza(QStringLiteral("Sin etiquetas")));
        }
        Respondedor r;
        auto d = dialogo();
        d->cbImpresora()->setCurrentIndex(d->cbImpresora()->findText(cola.nombre()));
        ASSERT_EQ(d->cbImpresora()->currentText(), cola.nombre());
        d->bImprimir()->click();
        ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
        const QString texto = r.ultimo().texto;
        EXPECT_TRUE(texto.startsWith(QStringLiteral("No fue posible imprimir:\r"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QString::fromUtf8(c.espera))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(cola.nombre())) << texto.toStdString();
        if (c.codigo == 1) {
            EXPECT_TRUE(texto.contains(ColaCupsPrueba::kFallaSimulada)) << texto.toStdString();
        }
        EXPECT_EQ(r.ultimo().flags & MsjError, MsjError);
        // El diálogo sigue abierto y sin aceptar: quien lo llamó no anota etiquetas impresas
        EXPECT_TRUE(d->isVisible());
        EXPECT_NE(d->result(), QDialog::Accepted);
    }
}

// El botón Imprimir de la vista previa también sigue el trabajo en la cola
TEST_F(ImprimirForma, FallaDeLaColaDesdeLaVistaPrevia)
{
    ColaCupsPrueba cola(1);
    if (!cola.lista())
        GTEST_SKIP() << cola.motivo().toStdString();
    Respondedor r;
    auto d = dialogo();
    d->cbImpresora()->setCurrentIndex(d->cbImpresora()->findText(cola.nombre()));
    GuionDialogos guion;
    QString impresoraElegida;
    guion.agrega<VistaPrevia>([&](VistaPrevia &v) {
        v.accionImprimir()->trigger();
        return int(QDialog::Rejected);
    });
    guion.agrega<QPrintDialog>([&](QPrintDialog &p) {
        impresoraElegida = p.printer()->printerName();
        return int(QDialog::Accepted);
    });
    d->bVistaPrevia()->click();
    EXPECT_EQ(guion.ejecutados(), 2);
    EXPECT_TRUE(guion.errores().isEmpty()) << guion.errores().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(impresoraElegida, cola.nombre());
    ASSERT_EQ(r.cuantos(), 1) << r.textos().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("No fue posible imprimir:\rLa cola abortó el trabajo")))
        << r.ultimo().texto.toStdString();
    EXPECT_TRUE(r.ultimo().texto.contains(ColaCupsPrueba::kFallaSimulada)) << r.ultimo().texto.toStdString();
}
