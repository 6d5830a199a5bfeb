#pragma once

#include <QString>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// Avance de una carga larga: barra con "Cancelar" sobre la ventana; se cierra al destruirse.
// La ventana sigue respondiendo mientras avanza.
class DialogoAvance
{
public:
    // Sin 'cancelable' no hay botón "Cancelar" (el trabajo no se puede detener a medias)
    DialogoAvance(QWidget *padre, const QString &texto, const QString &titulo, bool cancelable = true);
    ~DialogoAvance();
    DialogoAvance(const DialogoAvance &) = delete;
    DialogoAvance &operator=(const DialogoAvance &) = delete;

    // Para los servicios: (hechos, total); devuelve false cuando el usuario canceló
    std::function<bool(int, int)> funcion();
    bool cancelado() const;

private:
    std::unique_ptr<QProgressDialog> m_d;
};
