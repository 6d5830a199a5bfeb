#pragma once

#include <QString>
#include <QStringList>

// Cola de CUPS hecha por una prueba y borrada al terminar: una cola sin filtro cuyo backend
// (propio de este proceso) escribe "ERROR: <kFallaSimulada>" y sale con el código pedido.
// Si la máquina no deja administrar CUPS, lista() es false y motivo() dice por qué
// (la prueba se omite con ese motivo, no pasa en silencio).
class ColaCupsPrueba
{
public:
    static inline const QString kFallaSimulada = QStringLiteral("Falla simulada en la cola de prueba");

    // codigo: salida del backend (0 termina bien, 1 falla, 4 detiene la cola, 5 cancela el
    // trabajo); -1: tarda 20 s y termina bien. politica: printer-error-policy de la cola
    explicit ColaCupsPrueba(int codigo, const QString &politica = QStringLiteral("abort-job"));
    ~ColaCupsPrueba();
    ColaCupsPrueba(const ColaCupsPrueba &) = delete;
    ColaCupsPrueba &operator=(const ColaCupsPrueba &) = delete;

    bool lista() const { return m_lista; }
    const QString &motivo() const { return m_motivo; }
    const QString &nombre() const { return m_nombre; }

    // cupsdisable / cupsreject con su razón
    bool detiene(const QString &razon);
    bool rechaza(const QString &razon);

private:
    bool corre(const QString &programa, const QStringList &argumentos, QString *salida = nullptr);
    QString m_nombre;
    QString m_backend; // ruta del backend de este proceso
    bool m_lista = false;
    QString m_motivo;
};
