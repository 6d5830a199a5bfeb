#pragma once

#include <QDialog>

class QTableWidget;
class Sesion;

// Historial de precios aplicados de un artículo: fecha, folio, usuario, lista, antes y después
class TfHistorialPrecios : public QDialog
{
    Q_OBJECT
public:
    TfHistorialPrecios(Sesion &sesion, qint64 articuloId, const QString &nombre, QWidget *padre = nullptr);

    // Vuelve a leer la auditoría; false (con aviso) si la base falló
    bool carga();
    QTableWidget *tabla() const { return m_tabla; }

private:
    Sesion &m_s;
    qint64 m_articulo;
    QTableWidget *m_tabla;
};
