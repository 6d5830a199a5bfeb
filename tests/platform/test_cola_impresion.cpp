// Seguimiento de trabajos en la cola de CUPS, con colas de prueba reales que fallan, cancelan,
// se detienen o rechazan trabajos
#include "platform/ColaImpresion.h"

#include "ColaCupsPrueba.h"
#include "ImprimeQt.h"

#include <QDateTime>
#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

// Una página por QPrinter (como imprime el programa): CUPS no devuelve el número del trabajo
bool ImprimePagina(const QString &impresora, const QString &titulo)
{
    QPrinter p(QPrinter::HighResolution);
    p.setPrinterName(impresora);
    p.setDocName(titulo);
    QPainter pintor;
    if (!pintor.begin(&p))
        return false;
    pintor.drawText(QPointF(200, 200), QStringLiteral("Prueba de la cola"));
    return pintor.end();
}

QString Titulo()
{
    return QStringLiteral("cola%1").arg(QDateTime::currentMSecsSinceEpoch());
}

#define REQUIERE_COLA(cola) \
    if (!(cola).lista())    \
    GTEST_SKIP() << (cola).motivo().toStdString()

} // namespace

TEST(ColaImpresion, SigueElTrabajoHastaQueLaColaLoTermina)
{
    struct Caso
    {
        int codigo;
        const char *politica;
        EstadoCola esperado;
    };
    const Caso casos[] = {
        {0, "abort-job", EstadoCola::Terminado},
        {1, "abort-job", EstadoCola::Abortado},    // el backend falla y la cola aborta el trabajo
        {5, "abort-job", EstadoCola::Cancelado},   // el backend pide cancelarlo
        {1, "stop-printer", EstadoCola::Detenida}, // la falla detiene la impresora: el trabajo queda pendiente
        {4, "abort-job", EstadoCola::Detenida},    // el backend detiene la cola
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << "backend sale con " << c.codigo << ", " << c.politica);
        ColaCupsPrueba cola(c.codigo, QString::fromLatin1(c.politica));
        REQUIERE_COLA(cola);
        const SeguimientoCola seg(cola.nombre());
        ASSERT_TRUE(seg.esCups());
        ASSERT_TRUE(seg.revisaAntes().ok());
        const QString titulo = Titulo();
        ASSERT_TRUE(ImprimePagina(cola.nombre(), titulo));
        const ResultadoCola r = seg.sigue(titulo, 30000);
        EXPECT_EQ(int(r.estado), int(c.esperado)) << r.mensaje.toStdString() << " / " << r.motivo.toStdString();
        EXPECT_GT(r.trabajo, 0);
        if (c.esperado == EstadoCola::Terminado) {
            EXPECT_TRUE(r.ok());
            EXPECT_TRUE(r.mensaje.isEmpty()) << r.mensaje.toStdString();
            continue;
        }
        // Una falla nunca pasa por buena y dice el motivo de la cola, en el mensaje para el usuario
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.mensaje.contains(cola.nombre())) << r.mensaje.toStdString();
        EXPECT_TRUE(r.mensaje.contains(QString::number(r.trabajo))) << r.mensaje.toStdString();
        if (c.codigo == 1) {
            EXPECT_TRUE(r.mensaje.contains(ColaCupsPrueba::kFallaSimulada)) << r.mensaje.toStdString();
        }
    }
}

TEST(ColaImpresion, ImpresoraDetenidaORechazandoSeAvisaConSuRazon)
{
    {
        ColaCupsPrueba cola(0);
        REQUIERE_COLA(cola);
        ASSERT_TRUE(cola.detiene(QStringLiteral("Sin etiquetas en el rollo")));
        const ResultadoCola r = SeguimientoCola(cola.nombre()).revisaAntes();
        EXPECT_EQ(int(r.estado), int(EstadoCola::Detenida));
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.mensaje, QStringLiteral("La impresora \"%1\" está detenida: Sin etiquetas en el rollo; la impresora está "
                                            "en pausa.")
                                 .arg(cola.nombre()));
    }
    ColaCupsPrueba cola(0);
    REQUIERE_COLA(cola);
    // Se anota el último trabajo con la cola abierta; luego deja de aceptar: Qt no avisa y el
    // trabajo no llega a la cola
    const SeguimientoCola seg(cola.nombre());
    ASSERT_TRUE(cola.rechaza(QStringLiteral("En mantenimiento")));
    const ResultadoCola antes = seg.revisaAntes();
    EXPECT_EQ(int(antes.estado), int(EstadoCola::Rechaza));
    EXPECT_EQ(antes.mensaje, QStringLiteral("La impresora \"%1\" no acepta trabajos: En mantenimiento.").arg(cola.nombre()));
    const QString titulo = Titulo();
    ImprimePagina(cola.nombre(), titulo);
    const ResultadoCola r = seg.sigue(titulo, 5000);
    EXPECT_EQ(int(r.estado), int(EstadoCola::Rechaza)) << r.mensaje.toStdString();
    EXPECT_EQ(r.trabajo, 0);
    EXPECT_TRUE(r.mensaje.contains(QStringLiteral("En mantenimiento"))) << r.mensaje.toStdString();
}

TEST(ColaImpresion, EsperaAcotadaYColasQueNoSonDeCups)
{
    ColaCupsPrueba cola(-1); // el backend tarda 20 s
    REQUIERE_COLA(cola);
    const SeguimientoCola seg(cola.nombre());
    const QString titulo = Titulo();
    ASSERT_TRUE(ImprimePagina(cola.nombre(), titulo));
    const ResultadoCola r = seg.sigue(titulo, 1000);
    EXPECT_EQ(int(r.estado), int(EstadoCola::EnCola));
    EXPECT_TRUE(r.ok()); // sigue en la cola: no es una falla
    EXPECT_GT(r.trabajo, 0);

    // Un trabajo con otro título no es el nuestro
    const SeguimientoCola otro(cola.nombre());
    ImprimePagina(cola.nombre(), titulo + QStringLiteral("b"));
    EXPECT_EQ(int(otro.sigue(titulo, 1000).estado), int(EstadoCola::NoLlego));

    // Lo que CUPS no conoce no se sigue ni se da por fallido
    const SeguimientoCola nada(QStringLiteral("NoHayTalImpresora"));
    EXPECT_FALSE(nada.esCups());
    EXPECT_TRUE(nada.revisaAntes().ok());
    EXPECT_EQ(int(nada.sigue(titulo).estado), int(EstadoCola::SinSeguimiento));
}

TEST(ColaImpresion, RazonesDeLaColaEnEspanol)
{
    const struct
    {
        QStringList razones;
        QString texto;
    } casos[] = {
        {{}, {}},
        {{QStringLiteral("none")}, {}},
        {{QStringLiteral("media-empty-error"), QStringLiteral("paused")}, QStringLiteral("sin papel, la impresora está en pausa")},
        {{QStringLiteral("job-canceled-by-user"), QStringLiteral("processing-to-stop-point")},
         QStringLiteral("un usuario canceló el trabajo")},
        {{QStringLiteral("media-needed-warning"), QStringLiteral("media-empty-report")}, QStringLiteral("sin papel")},
        {{QStringLiteral("cups-algo-raro")}, QStringLiteral("cups-algo-raro")},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TraduceRazonesCola(c.razones), c.texto) << c.razones.join(QLatin1Char(' ')).toStdString();
}
