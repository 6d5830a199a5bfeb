#pragma once

#include <QString>

// Seguimiento de un trabajo en la cola de CUPS. QPrinter no da el número del trabajo: se anota
// el último trabajo propio de la impresora antes de mandar y después se busca el nuevo por título.
//   SeguimientoCola cola(impresora);
//   if (ResultadoCola r = cola.revisaAntes(); !r.ok()) ... // detenida o no acepta trabajos
//   ... imprimir con QPrinter o lp ...
//   ResultadoCola r = cola.sigue(titulo);                  // r.mensaje en español si falló
// Ninguna función muestra mensajes: la ventana decide.

enum class EstadoCola
{
    SinSeguimiento, // no es una cola de CUPS o CUPS no contesta: no se puede saber más
    Terminado,      // la cola lo terminó bien
    EnCola,         // sigue pendiente o imprimiéndose al acabar la espera
    Detenida,       // la impresora está detenida (antes de mandar o con el trabajo pendiente)
    Rechaza,        // la impresora no acepta trabajos
    Cancelado,
    Abortado,
    NoLlego         // el trabajo no apareció en la cola
};

struct ResultadoCola
{
    EstadoCola estado = EstadoCola::SinSeguimiento;
    int trabajo = 0; // número del trabajo en CUPS (0 si no se encontró)
    QString motivo;  // lo que dice la cola (mensaje de la impresora y razones)
    QString mensaje; // para el usuario, en español (vacío si no hay nada que decir)

    bool ok() const
    {
        return estado == EstadoCola::SinSeguimiento || estado == EstadoCola::Terminado || estado == EstadoCola::EnCola;
    }
};

// Estado de una impresora de CUPS
struct EstadoImpresoraCups
{
    bool existe = false;   // CUPS la conoce
    int estado = 0;        // 3 inactiva, 4 imprimiendo, 5 detenida
    bool aceptaTrabajos = true;
    QString motivo;        // mensaje y razones de su estado, en español cuando se conocen
};
EstadoImpresoraCups ConsultaImpresoraCups(const QString &impresora);

// Razones de estado de IPP (job-state-reasons, printer-state-reasons) en español; las que no
// se conocen quedan tal cual y las que no dicen nada ("none", "processing-to-stop-point") se omiten
QString TraduceRazonesCola(const QStringList &razones);

class SeguimientoCola
{
public:
    explicit SeguimientoCola(const QString &impresora);

    // Antes de mandar: Detenida o Rechaza con su motivo; si no, SinSeguimiento (se puede mandar)
    ResultadoCola revisaAntes() const;
    // Busca el trabajo nuevo con ese título y lo sigue hasta que termina, se detiene, se cancela
    // o se aborta, o hasta 'msLimite'. La espera atiende los eventos de pintura de la ventana.
    ResultadoCola sigue(const QString &titulo, int msLimite = 10000) const;

    const QString &impresora() const { return m_impresora; }
    bool esCups() const { return m_esCups; }

private:
    QString m_impresora;
    bool m_esCups = false;
    int m_ultimo = 0; // último trabajo propio de la impresora antes de mandar
};
