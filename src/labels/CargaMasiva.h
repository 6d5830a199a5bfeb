#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Consulta;
class LoteEtiquetas;
struct RenglonLote;

// Un artículo pedido para el lote: id del ERP, etiquetas y la clave con que llegó (para los avisos)
struct PedidoArticulo
{
    int id = 0;
    int cantidad = 1;
    QString clave;
};

// Lo que hizo una carga; la ventana decide qué mostrar
struct ResultadoCarga
{
    int agregados = 0;  // renglones nuevos
    int sumados = 0;    // artículos que ya estaban: se sumaron sus etiquetas
    QStringList fallos; // uno por artículo que no se pudo agregar
    QString aviso;      // aviso general (p. ej. procedimiento de precios no soportado)
    bool cancelado = false;
};

// Avance de una carga: devuelve false para cancelar
using ProgresoCarga = std::function<bool(int hechos, int total)>;

// Carga por conjuntos: lee del ERP los renglones de muchos artículos con pocas sentencias
// (un EXECUTE BLOCK seleccionable por bloque de ids, que llama en el servidor los
// procedimientos de descuento, última compra y precio con impuestos) y llena el lote con
// sus avisos suspendidos. Da los mismos renglones que agregar los artículos uno por uno.
class CargaMasiva
{
public:
    explicit CargaMasiva(LoteEtiquetas &lote);
    ~CargaMasiva();
    CargaMasiva(const CargaMasiva &) = delete;
    CargaMasiva &operator=(const CargaMasiva &) = delete;

    // Primero se lee todo; el lote se toca sólo si la lectura terminó (sin error ni cancelación).
    // Con 'reemplaza' el lote se vacía justo antes de escribir. Un error de la base se lanza
    // (ErrorFb) y un ajuste inválido lanza ErrorEtiquetas, en ambos casos con el lote intacto.
    ResultadoCarga carga(const QList<PedidoArticulo> &pedidos, bool reemplaza, const ProgresoCarga &progreso = {});

    // Artículos por sentencia
    static constexpr int kBloque = 400;
    int bloque = kBloque;
    // Texto de la sentencia con la estructura actual del lote (para pruebas y medidas)
    QString sentencia();

private:
    void prepara();
    QString tipoSalida(const QString &procedimiento, int posicion);
    QStringList tiposSalida(const QString &procedimiento);

    LoteEtiquetas &m_lote;
    std::unique_ptr<Consulta> m_q;
    std::unique_ptr<Consulta> m_qAux;
    QString m_sql;
    int m_salidasPrecio = 0;
    bool m_conPrecio = false;
};
