// Guion de una forma (ScriptText) y expresiones de los memos: carga y ejecución de cada manejador
#include "report/Evaluador.h"
#include "report/FuenteDatos.h"
#include "report/Guion.h"
#include "report/Plantilla.h"
#include <QRegularExpression>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t tamano)
{
    const QString texto = QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(tamano));
    DatosTabla tabla({QStringLiteral("clave"), QStringLiteral("articulo"), QStringLiteral("precio")});
    tabla.agregaFila({QStringLiteral("7501000000005"), QStringLiteral("Lápiz"), 12.5});
    tabla.agregaFila({QStringLiteral("A-1"), QString(), -3});
    QStringList avisos;
    Evaluador ev(&avisos);
    ev.agregaDatos(QStringLiteral("frxDBDataset"), &tabla);
    ContextoEvaluacion ctx;
    ctx.fila = 0;
    ctx.filasDatos = 2;
    ctx.topeFila = 2; // el Next puede pasar al segundo registro y al final

    Guion guion;
    guion.carga(texto, ev, &avisos);
    static const QRegularExpression procedimiento(QStringLiteral("procedure\\s+(\\w+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QVariant> estado;
    for (auto m = procedimiento.globalMatch(texto); m.hasNext();)
        guion.ejecuta(m.next().captured(1), ev, ctx, estado);
    if (ctx.fila < 0 || ctx.fila > 2)
        __builtin_trap(); // Next no pasa del tope

    // El mismo texto como contenido de un memo: expresiones entre corchetes
    Vista memo;
    memo.nombre = QStringLiteral("Memo1");
    memo.texto = texto;
    (void)ev.textoMemo(memo, ctx);
    return 0;
}
