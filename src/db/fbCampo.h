#pragma once

#include "common/Moneda.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

class Consulta;

// Acceso a un valor de la fila actual (o de la salida de EXECUTE PROCEDURE / RETURNING).
class CampoFb
{
public:
    CampoFb(const Consulta *consulta, int indice) : m_q(consulta), m_i(indice) {}

    bool esNulo() const;
    // CHAR: sin los blancos finales de relleno. Texto decodificado de Windows-1252.
    QString texto() const;
    QByteArray bytes() const; // bytes tal cual (texto y BLOB)
    qint64 entero() const;
    double real() const;
    Moneda moneda() const;      // NUMERIC/DECIMAL exacto; enteros y reales también
    QDate fecha() const;
    QDateTime fechaHora() const;
    QTime hora() const;
    bool booleano() const;
    // Tipo natural: qint64 (enteros sin escala), double (escala o real), QString,
    // QDate, QTime, QDateTime, bool; QVariant() si es NULL
    QVariant variante() const;
    QString nombre() const;

private:
    // Los lectores comparten el arranque: NULL da T(); si no, 'lector(columna, bytes del valor)'
    template <typename T, typename Lector> T valor(Lector lector) const;

    const Consulta *m_q;
    int m_i;
};
