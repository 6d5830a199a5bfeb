#pragma once

#include <QStringList>
#include <QWidget>

class FuenteDatos;
class QListWidget;
class QToolButton;

// Avisos del motor para una forma con los datos que se van a imprimir: lo que omitió al leerla
// (objetos desconocidos), al preparar el guion (manejadores que no se ejecutan) y al dibujar la
// primera página (códigos de barras con datos que no caben, imágenes que no se leen). Para no
// tardar con lotes grandes sólo se componen las primeras 'filas' filas de los datos.
QStringList AvisosDeForma(const QString &ruta, const FuenteDatos *datos, int filas = 200);

// Línea "Avisos de la forma (N)" que se abre en la lista; oculta cuando no hay avisos
class PanelAvisosForma : public QWidget
{
    Q_OBJECT
public:
    explicit PanelAvisosForma(QWidget *padre = nullptr);
    void ponAvisos(const QStringList &avisos);
    const QStringList &avisos() const { return m_avisos; }
    QToolButton *boton() const { return m_boton; }
    QListWidget *lista() const { return m_lista; }
    bool abierto() const;
    // Alto que suma al diálogo: 0 sin avisos, la línea, o la línea y la lista
    int altoOcupado() const;

signals:
    void cambiaAlto();

private:
    void abre(bool abrir);
    QStringList m_avisos;
    QToolButton *m_boton;
    QListWidget *m_lista;
};
