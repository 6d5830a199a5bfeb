#pragma once

#include <QString>

#include <exception>
#include <string>
#include <utility>

// Error del programa: un texto en español para el usuario y, si lo hay, el detalle técnico
// (p. ej. el texto del servidor). Toda excepción propia deriva de ésta; las ventanas la
// muestran con Mensaje, los servicios sólo la lanzan.
class ErrorPrograma : public std::exception
{
public:
    explicit ErrorPrograma(QString texto, QString detalle = {})
        : m_texto(std::move(texto)), m_detalle(std::move(detalle)), m_what(m_texto.toStdString())
    {
    }
    const QString &texto() const { return m_texto; }
    const QString &detalle() const { return m_detalle; }
    const char *what() const noexcept override { return m_what.c_str(); }

protected:
    void ponWhat(std::string what) { m_what = std::move(what); }

private:
    QString m_texto;
    QString m_detalle;
    std::string m_what;
};
