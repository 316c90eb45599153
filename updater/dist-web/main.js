import "./style.css" with { type: "css" };

document.documentElement.dataset.theme = "dark";
