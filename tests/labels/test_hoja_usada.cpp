// Diálogo de impresión: empezar en una etiqueta de una hoja usada en parte, desplazamiento por
// impresora y hoja de calibración, impresos de verdad en la impresora PDF de CUPS
#include "labels/ImprimirForma.h"

#include "report/FuenteDatos.h"
#include "report/Informe.h"
#include "Codigos.h"
#include "Entorno.h"
#include "ImprimeQt.h"
#include "Respondedor.h"
#include "SalidaCupsPdf.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kImpresora = QStringLiteral("EtiquetasPDF");
constexpr int kPpp = 300;

// Primera página del PDF a 300 ppp
QImage Rasteriza(const QString &pdf)
{
    const QString base = Entorno::rutaNueva(QStringLiteral("hoja"), QString());
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(kPpp), "-f", "1", "-l", "1", "-singlefile", "-png", pdf, base});
    if (!p.waitForFinished(60000))
        return {};
    QImage img(base + QStringLiteral(".png"));
    QFile::remove(base + QStringLiteral(".png"));
    return img;
}

// Rectángulo que abarcan los pixeles oscuros de la zona; vacío si no hay ninguno
QRect Oscuros(const QImage &img, QRect zona)
{
    const QImage gris = img.convertToFormat(QImage::Format_Grayscale8);
    zona &= gris.rect();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = zona.top(); y <= zona.bottom(); ++y) {
        const uchar *l = gris.constScanLine(y);
        for (int x = zona.left(); x <= zona.right(); ++x)
            if (l[x] < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

QRect EnPixeles(const BandaColocada &b, double dxMm = 0, double dyMm = 0)
{
    const double f = kPpp / 25.4;
    return QRectF((b.x.mm() + dxMm) * f, (b.y.mm() + dyMm) * f, b.ancho.mm() * f, b.alto.mm() * f).toRect();
}

class HojaUsada : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // El archivo de ajustes local va a una carpeta propia de esta corrida
        s_xdg = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", s_xdg->path().toUtf8());
    }
    static void TearDownTestSuite() { s_xdg.reset(); }

    void SetUp() override
    {
        // La forma con un nombre único: cups-pdf nombra el PDF con el título del trabajo
        m_nombre = QStringLiteral("Hoja%1").arg(QDateTime::currentMSecsSinceEpoch());
        m_carpeta = m_tmp.path() + QStringLiteral("/Formatos/");
        QDir().mkpath(m_carpeta);
        ASSERT_TRUE(QFile::copy(Entorno::fuentes() + QStringLiteral("/Formatos/Anaquel 3x10 Carta.fr3"),
                                m_carpeta + m_nombre + QStringLiteral(".fr3")));
        m_datos.ponCampos({"clave", "articulo", "precio"});
        for (int i = 0; i < 24; ++i)
            m_datos.agregaFila({QStringLiteral("ART%1").arg(1001 + i), QStringLiteral("Artículo %1").arg(i + 1), 10.5 + i});
    }

    std::unique_ptr<TfImprimirForma> dialogo()
    {
        auto d = std::make_unique<TfImprimirForma>(nullptr);
        d->ponCarpetaFormas(m_carpeta);
        d->ponDatos(&m_datos);
        d->show();
        d->cbImpresora()->setCurrentIndex(d->cbImpresora()->findText(kImpresora));
        d->ponForma(m_nombre);
        return d;
    }

    // Imprime con el diálogo y devuelve la primera página impresa
    QImage imprime(TfImprimirForma &d)
    {
        const SalidaCupsPdf salida;
        Respondedor r;
        d.bImprimir()->click();
        EXPECT_EQ(r.cuantos(), 1);
        EXPECT_TRUE(r.ultimo().texto.startsWith(QStringLiteral("Se envió a la impresora"))) << r.ultimo().texto.toStdString();
        const QString pdf = salida.espera(60, m_nombre);
        if (pdf.isEmpty())
            return {};
        QImage img = Rasteriza(pdf);
        QFile::remove(pdf);
        return img;
    }

    static std::unique_ptr<QTemporaryDir> s_xdg;
    QTemporaryDir m_tmp;
    QString m_carpeta, m_nombre;
    DatosTabla m_datos;
};
std::unique_ptr<QTemporaryDir> HojaUsada::s_xdg;

} // namespace

// Empezar en la 7: las seis primeras posiciones quedan vacías y las demás siguen en orden; con
// 1.5 mm de desplazamiento todo lo impreso se corre eso; la hoja de calibración sale con él
TEST_F(HojaUsada, EmpiezaEnLaSeptimaConDesplazamientoYCalibracion)
{
    if (QPrinterInfo::printerInfo(kImpresora).isNull())
        GTEST_SKIP() << "No está la impresora EtiquetasPDF (scripts/impresora_pdf.sh la crea)";
    Informe referencia;
    ASSERT_TRUE(referencia.carga(m_carpeta + m_nombre + QStringLiteral(".fr3")));
    const QList<BandaColocada> posiciones = PosicionesPrimeraHoja(referencia.forma());
    ASSERT_EQ(posiciones.size(), 30);

    QImage sinDesplazar, desplazada;
    {
        auto d = dialogo();
        EXPECT_EQ(d->sInicio()->maximum(), 30); // etiquetas de la hoja de la forma
        EXPECT_EQ(d->hoja()->etiquetas(), 30);
        EXPECT_EQ(d->sDesplazamientoX()->value(), 0.0);
        // Un clic en la quinta etiqueta del dibujo la elige; luego se escribe 7
        QTest::mouseClick(d->hoja(), Qt::LeftButton, {}, d->hoja()->rectanguloDe(5).center().toPoint());
        EXPECT_EQ(d->sInicio()->value(), 5);
        d->sInicio()->setValue(7);
        EXPECT_EQ(d->hoja()->inicio(), 7);
        sinDesplazar = imprime(*d);
    }
    ASSERT_FALSE(sinDesplazar.isNull()) << "cups-pdf no dejó el archivo";
    {
        auto d = dialogo();
        d->sInicio()->setValue(7);
        d->sDesplazamientoX()->setValue(1.5);
        d->sDesplazamientoY()->setValue(1.5);
        desplazada = imprime(*d);
    }
    ASSERT_FALSE(desplazada.isNull()) << "cups-pdf no dejó el archivo";

    const double corrimiento = 1.5 * kPpp / 25.4; // 17.7 pixeles
    for (int i = 0; i < posiciones.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const QRect zona = EnPixeles(posiciones[i]);
        const QRect base = Oscuros(sinDesplazar, zona);
        if (i < 6) {
            EXPECT_TRUE(Oscuros(sinDesplazar, zona.adjusted(2, 2, -2, -2)).isNull()) << "la posición usada tiene algo impreso";
            continue;
        }
        // En orden: la posición 7 lleva el primer artículo
        EXPECT_EQ(LeeCodigo(RecorteEtiqueta(sinDesplazar, posiciones[i], kPpp), ZXing::BarcodeFormat::Code128),
                  m_datos.valor(i - 6, 0).toString());
        ASSERT_FALSE(base.isNull());
        // Lo mismo, 1.5 mm a la derecha y abajo
        const QRect movida = Oscuros(desplazada, EnPixeles(posiciones[i], 1.5, 1.5));
        EXPECT_NEAR(movida.left() - base.left(), corrimiento, 1.5);
        EXPECT_NEAR(movida.top() - base.top(), corrimiento, 1.5);
        EXPECT_NEAR(movida.right() - base.right(), corrimiento, 1.5);
        EXPECT_NEAR(movida.bottom() - base.bottom(), corrimiento, 1.5);
    }

    // El desplazamiento quedó guardado para esa impresora, y sólo para ella
    EXPECT_DOUBLE_EQ(LeeDesplazamiento(kImpresora).x, 1.5);
    EXPECT_DOUBLE_EQ(LeeDesplazamiento(kImpresora).y, 1.5);
    EXPECT_DOUBLE_EQ(LeeDesplazamiento(QStringLiteral("OtraImpresora")).x, 0.0);

    // Hoja de calibración: el contorno de cada etiqueta, con el desplazamiento recordado
    auto d = dialogo();
    EXPECT_DOUBLE_EQ(d->sDesplazamientoX()->value(), 1.5);
    const SalidaCupsPdf salida;
    Respondedor r;
    d->bCalibracion()->click();
    ASSERT_EQ(r.cuantos(), 1);
    EXPECT_EQ(r.ultimo().texto,
              QStringLiteral("Se envió a la impresora \"EtiquetasPDF\" la hoja de calibración de la forma \"%1\". Ponga la "
                             "hoja de etiquetas encima y corrija el desplazamiento con lo que se haya corrido.")
                  .arg(m_nombre));
    const QString pdf = salida.espera(60, m_nombre);
    ASSERT_FALSE(pdf.isEmpty()) << "cups-pdf no dejó la hoja de calibración";
    const QImage hoja = Rasteriza(pdf);
    QFile::remove(pdf);
    ASSERT_FALSE(hoja.isNull());
    const QImage gris = hoja.convertToFormat(QImage::Format_Grayscale8);
    // Borde superior e izquierdo de cada etiqueta: casi todo oscuro cerca de la línea esperada
    auto linea = [&](QPointF a, QPointF b) {
        int oscuros = 0, total = 0;
        for (double t = 0.1; t <= 0.9; t += 0.01, ++total) {
            const QPoint c = (a + (b - a) * t).toPoint();
            bool hay = false;
            for (int dy = -3; dy <= 3 && !hay; ++dy)
                for (int dx = -3; dx <= 3 && !hay; ++dx)
                    hay = gris.rect().contains(c + QPoint(dx, dy)) && gris.pixelColor(c + QPoint(dx, dy)).value() < 128;
            oscuros += hay;
        }
        return double(oscuros) / total;
    };
    for (const BandaColocada &b : posiciones) {
        const QRectF r = EnPixeles(b, 1.5, 1.5);
        EXPECT_GT(linea(r.topLeft(), r.topRight()), 0.95) << "posición " << b.linea;
        EXPECT_GT(linea(r.topLeft(), r.bottomLeft()), 0.95) << "posición " << b.linea;
        EXPECT_GT(linea(r.bottomLeft(), r.bottomRight()), 0.95) << "posición " << b.linea;
    }
    // Donde iría sin desplazamiento no hay línea
    const QRectF primera = EnPixeles(posiciones[0]);
    EXPECT_LT(linea(primera.topLeft(), primera.topRight()), 0.5);
}
