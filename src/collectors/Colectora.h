#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPushButton;
class RegistroAjustes;

// Archivos de la colectora (ART.TXT, conteo.txt, guiones batch_*.txt de ptComm) en la carpeta
// de datos del programa: <datos locales del usuario>/Tolvanix/Etiquetas. Se crea si falta.
QString CarpetaColectora();
QString RutaColectora(const QString &archivo);

// Guiones de ptComm
inline constexpr char kBatchHT[] = "batch_ht.txt";
inline constexpr char kBatchPT[] = "batch_pt.txt";
inline constexpr char kBatchUp[] = "batch_up.txt";
inline constexpr char kConteo[] = "conteo.txt";

// Ajustes de la colectora (carpeta "Etiquetas" del registro, sin respaldo del INI)
struct ConfigColectora
{
    QString ptComExe; // exe_ptcomm: el programa que corre ptComm en Linux
    int Puerto = 0;   // com
    QString Address;  // pt_address
    int idPrecio = 0; // listaprecios1

    // Lee los cuatro ajustes; no valida
    static ConfigColectora Lee(RegistroAjustes &registro);
};

// Argumentos de ptComm: "/exit", "/comport:N", "/ptaddr:X", "/batch:RUTA". La ruta va
// completa y sin comillas: se pasa como un solo argumento, sin intérprete de órdenes.
QStringList ArgumentosPtComm(int puerto, const QString &direccion, const QString &rutaBatch);

// El programa existe, es un archivo y se puede ejecutar
bool ProgramaEjecutable(const QString &programa);

// Puerto válido (1..255); si no, lanza ErrorColectora con el texto para el usuario
int PuertoColectora(const QString &texto);

// Arranca ptComm sin esperar (subida a la colectora). false si no es ejecutable o no arrancó.
bool ArrancaPtComm(const QString &programa, const QStringList &argumentos);

// ---------------------------------------------------------------- conteo.txt

struct LineaConteo
{
    QString clave;
    int cantidad = 1; // 1..9999
};

struct ResultadoConteo
{
    QList<LineaConteo> lineas;
    QStringList malas; // "renglón N: texto (motivo)"
};

// Lee el contenido de conteo.txt: marca de orden de bytes (UTF-8, UTF-16) o Windows-1252.
// Renglones vacíos se saltan; sin coma, sin clave, cantidad no entera, negativa o mayor de
// 9999 se anotan en 'malas' y se saltan; cantidad 0 cuenta 1.
ResultadoConteo LeeConteo(const QByteArray &contenido);

// Cantidad máxima de etiquetas de un renglón
inline constexpr int kMaxEtiquetas = 9999;

// ---------------------------------------------------------------- espera de ptComm

// Cómo terminó un programa esperado
enum class FinProceso { Termino, NoArranco, Cancelado, TiempoAgotado, Fallo };
struct ResultadoProceso
{
    FinProceso fin = FinProceso::NoArranco;
    int codigo = -1; // código de salida cuando terminó
    QString detalle; // texto del error de arranque
};

// Espera modal con Cancelar y límite de tiempo; la ventana sigue viva mientras corre.
// Se muestra con EjecutaDialogo (las pruebas pueden pulsar Cancelar).
class TfEsperaProceso : public QDialog
{
    Q_OBJECT
public:
    TfEsperaProceso(const QString &programa, const QStringList &argumentos, const QString &carpeta, int limiteMs,
                    const QString &texto, QWidget *padre = nullptr);
    ~TfEsperaProceso() override;

    // Arranca el programa; false (y resultado NoArranco) si no pudo
    bool arranca();
    const ResultadoProceso &resultado() const { return m_resultado; }
    bool terminado() const { return m_listo; }
    QPushButton *bCancelar() const { return m_bCancelar; }
    QProcess &proceso() { return m_proceso; }

protected:
    void reject() override; // Esc o Cancelar: termina el programa

private:
    void termina(FinProceso fin);
    void detiene(); // mata el programa y su grupo de procesos
    QProcess m_proceso;
    QTimer m_limite;
    QLabel *m_texto = nullptr;
    QPushButton *m_bCancelar = nullptr;
    ResultadoProceso m_resultado;
    bool m_listo = false;
};

// Límite de la espera de la descarga (ms); las pruebas lo acortan. Devuelve el anterior.
int PonLimiteDescarga(int ms);
int LimiteDescarga();

// Descarga de la colectora: aparta un conteo.txt anterior (a conteo.anterior.txt), corre
// ptComm con batch_up.txt esperando con la ventana modal y lee el conteo.txt nuevo.
struct ResultadoDescarga
{
    bool ok = false;
    QString error; // por qué no hay conteo nuevo (texto para el usuario)
    ResultadoConteo conteo;
};
ResultadoDescarga DescargaColectora(const QString &programa, int puerto, const QString &direccion, QWidget *padre);
